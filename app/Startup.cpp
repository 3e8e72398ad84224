#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <cstdio>

#include "Arguments.h"
#include "Example2.h"
#include "UnAceV2.h"
#include "folder.h"

#ifndef TORVEXA_VERSION
#define TORVEXA_VERSION "unknown"
#endif

namespace {

// Prints the help or version text, or the error, for a command line that
// does not start the window; nullopt when it does.
std::optional<int> AnswerArguments(const WindowArguments& arguments) {
    switch (arguments.outcome) {
        case ArgumentsOutcome::Help:
            std::fputs(WindowUsageText(), stdout);
            return 0;
        case ArgumentsOutcome::Version:
            std::printf("torvexa %s\n", TORVEXA_VERSION);
            return 0;
        case ArgumentsOutcome::Error:
            std::fprintf(stderr, "torvexa: %s\nTry 'torvexa --help'.\n", arguments.error.c_str());
            return 2;
        case ArgumentsOutcome::Run:
            break;
    }
    return std::nullopt;
}

// The archive named on the command line as the open dialog gives a choice:
// a full path without "." or ".." in it.
QString ChosenPath(const std::string& argument) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(argument));
    return QDir::cleanPath(QFileInfo(name).absoluteFilePath());
}

}  // namespace

int TorvexaMain(int argc, char** argv) {
    // Answered before Qt starts, so that they need no display.
    if (AsksForInformation(argc, argv)) return *AnswerArguments(ReadArguments(argc, argv));

    // Qt takes its own options out of argc and argv.
    QApplication application(argc, argv);
    const WindowArguments arguments = ReadArguments(argc, argv);
    if (const std::optional<int> status = AnswerArguments(arguments)) return *status;
    QApplication::setApplicationName(QStringLiteral("Torvexa"));
    QApplication::setApplicationVersion(QStringLiteral(TORVEXA_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/icons/torvexa.svg")));

    Form1 = new TForm1();
    if (!Form1->FormCreate(Form1)) {
        delete Form1;
        Form1 = nullptr;
        return 0;
    }
    Form3 = new TForm3();
    // Only the main window's closing ends the program.
    Form3->setAttribute(Qt::WA_QuitOnClose, false);
    if (arguments.archive) Form1->TakeArchive(ChosenPath(*arguments.archive));

    Form1->show();
    QApplication::exec();

    delete Form3;
    Form3 = nullptr;
    delete Form1;
    Form1 = nullptr;
    FreeAceLibrary();
    return 0;
}
