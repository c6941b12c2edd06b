#pragma once

// The widget of both panes that take the memo's place, the large view and the
// filtered view: it turns Qt's events into the calls of the TPaneModel it is
// given, paints the rows, badges and scroll bars the model says, and is the
// model's TPaneHost.

#include "view/PaneModel.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

class QScrollBar;

namespace vortelle {

class TRulerStrip;

class TPaneView final : public QAbstractScrollArea, public TPaneHost {
    Q_OBJECT

public:
    explicit TPaneView(QWidget* Parent = nullptr);

    // The model shown and driven from now on; nullptr detaches it (every
    // event is then left to Qt). Model must outlive its use here.
    void SetModel(TPaneModel* Model);

    // TPaneHost
    void Redraw(bool Now) override;
    void BarChanged() override;
    void PutOnClipboard(std::u16string_view Text) override;
    void Post(std::function<void()> Step) override;
    void SetPolling(bool On) override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    // The mouse and the wheel over the rows.
    bool viewportEvent(QEvent* Event) override;
    bool event(QEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;

private:
    // The model, when it shows a log: what the mouse, the wheel and the bars
    // act on.
    TPaneModel* OpenModel() const noexcept;
    // Bar's moves and actions go to the model's Moved and Act; Value is
    // where the model put it.
    void ConnectBar(QScrollBar& Bar, void (TPaneModel::*Moved)(int),
                    void (TPaneModel::*Act)(EBarAction), int (TPaneModel::*Value)() const);
    void SetViewport();
    void PaintRows(QPainter& Painter);

    TPaneModel* fModel = nullptr;
    // The model's overview ruler, beside the vertical bar when it has one.
    TRulerStrip* fRuler = nullptr;
    QBasicTimer fPoll;
    // True while the model's values are put on the bars.
    bool fSettingBars = false;
};

} // namespace vortelle
