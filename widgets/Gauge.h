// A horizontal progress gauge: minimum 0, progress clamped into range, its own
// percentage text, grey bar on white with a single border.
#pragma once

#include <QWidget>

class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int MinValue() const { return 0; }
    int MaxValue() const { return maxValue_; }
    int Progress() const { return progress_; }
    // A maximum below 0 is refused; a maximum below the progress lowers it.
    void SetMaxValue(int value);
    // Clamped into 0..MaxValue().
    void SetProgress(int value);
    // Whole percent shown, 0 when the maximum is 0.
    int PercentDone() const;
    QString PercentText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int maxValue_ = 100;
    int progress_ = 0;
};
