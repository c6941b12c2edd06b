#pragma once

// The overview ruler's strip: a narrow widget at the right edge of a text
// box, left of its vertical scroll bar, inside the box's frame. It paints the
// picture its TRulerModel gives and passes the left button's presses and
// drags on; the box makes room for it with its viewport margins.

#include "view/OverviewRuler.h"

#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace vortelle {

class TRulerStrip final : public QWidget {
    Q_OBJECT

public:
    // Model gives the ruler shown now (null: an empty strip). Parent: the
    // scroll area whose viewport the strip stands beside.
    TRulerStrip(QAbstractScrollArea& Parent, std::function<TRulerModel*()> Model);

    // Shows the strip beside the area's viewport (making room for it), or
    // hides it and gives the room back.
    void SetShown(bool Shown);
    // Puts the strip beside the viewport again (after a resize).
    void Place();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    QAbstractScrollArea& fArea;
    std::function<TRulerModel*()> fModel;
};

} // namespace vortelle
