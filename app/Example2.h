// The main window: archive, destination, the Info group and the gauge.
#pragma once

#include <QWidget>

class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TGauge;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Declared in the order the window lays them out in its stored layout.
    TGauge* Gauge2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* EditPath = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QTimer* StartTimer = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* lblETime = nullptr;
    QLabel* lblTLeft = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnExtract = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblBytes = nullptr;
    QLabel* lblCurrentFile = nullptr;
    QLabel* lblTotalMB = nullptr;
    QLabel* lblElapTime = nullptr;
    QLabel* lblEstiTime = nullptr;
    QLabel* lblArchive = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label2 = nullptr;

    // Event handlers; each takes the sender of the event.
    void btnCancelClick(QObject* Sender);
    void btnBrowseClick(QObject* Sender);
    void StartTimerTimer(QObject* Sender);
    // Returns false when the library could not be loaded: the program then ends.
    bool FormCreate(QObject* Sender);
    void btnExtractClick(QObject* Sender);
    void Button1Click(QObject* Sender);

    // Makes path the archive to extract when its extension is ".ace", as a
    // choice in the open dialog does; anything else is ignored.
    void TakeArchive(const QString& path);

protected:
    // Closing while an extraction runs asks for cancellation first.
    void closeEvent(QCloseEvent* event) override;
    // A file dropped from a file manager counts as chosen in the dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
};

extern TForm1* Form1;
