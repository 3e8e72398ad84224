// A horizontal progress gauge: minimum 0, progress clamped into range, its own
// percentage text, grey bar on white with a single border. Its values are 64
// bits wide, so that counts in KB of archives past 2 TiB fit.
#pragma once

#include <QWidget>
#include <cstdint>

class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int64_t MinValue() const { return 0; }
    int64_t MaxValue() const { return maxValue_; }
    int64_t Progress() const { return progress_; }
    // A maximum below 0 is refused; a maximum below the progress lowers it.
    void SetMaxValue(int64_t value);
    // Clamped into 0..MaxValue().
    void SetProgress(int64_t value);
    // Whole percent shown, 0 when the maximum is 0.
    int PercentDone() const;
    QString PercentText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t maxValue_ = 100;
    int64_t progress_ = 0;
};
