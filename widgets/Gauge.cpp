#include "Gauge.h"

#include <QPainter>

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::SetMaxValue(int64_t value) {
    if (value < MinValue() || value == maxValue_) return;
    maxValue_ = value;
    if (progress_ > maxValue_) progress_ = maxValue_;
    update();
}

void TGauge::SetProgress(int64_t value) {
    if (value < MinValue()) value = MinValue();
    if (value > maxValue_) value = maxValue_;
    if (value == progress_) return;
    const int shownBefore = PercentDone();
    progress_ = value;
    if (PercentDone() != shownBefore) update();
}

int TGauge::PercentDone() const {
    if (maxValue_ <= 0) return 0;
    // Beyond 2^56 a hundredth of the maximum is taken instead, so that the
    // product stays within 64 bits.
    constexpr int64_t kExactUpTo = int64_t{1} << 56;
    if (maxValue_ > kExactUpTo) return static_cast<int>(progress_ / (maxValue_ / 100));
    return static_cast<int>(progress_ * 100 / maxValue_);
}

QString TGauge::PercentText() const { return QString::number(PercentDone()) + QLatin1Char('%'); }

void TGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    painter.fillRect(outer, Qt::white);
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    const int barWidth = inner.width() * PercentDone() / 100;
    painter.fillRect(QRect(inner.left(), inner.top(), barWidth, inner.height()), Qt::gray);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inner, Qt::AlignCenter, PercentText());
    painter.setPen(Qt::black);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so shrinking it
    // keeps the border inside.
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
}
