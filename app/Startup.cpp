/*
 * Runs the program from creating QApplication to releasing the ACE library. FormCreate decides
 * whether the event loop is reached at all.
 */
#include "Startup.h"

#include <QApplication>
#include <QIcon>

#include "Example2.h"
#include "UnAceV2.h"
#include "folder.h"

int TorvexaMain(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Torvexa"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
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

    Form1->show();
    QApplication::exec();

    // The windows go while QApplication still exists, which widgets need, and before the library
    // is released.
    delete Form3;
    Form3 = nullptr;
    delete Form1;
    Form1 = nullptr;
    FreeAceLibrary();
    return 0;
}
