#pragma once

// The Timeline dialog: a modeless dialog that paints the picture of the log
// over time (TTimelineModel) in a widget of its own, with a status line under
// it that names the bar under the pointer. Its timer asks the window for the
// log's times and the lines on screen while it is shown, so the picture fills
// in as the background pass runs and follows the user's scrolling; a click
// on a bar asks the window to show that time. Esc closes it.

#include "view/TimelineModel.h"

#include <QDialog>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>

class QLabel;
class QTimer;

namespace vortelle {

// The painted picture: turns the pointer's moves, leaving and clicks into
// the model's calls.
class TTimelineView final : public QWidget {
    Q_OBJECT

public:
    TTimelineView(QWidget* Parent, TTimelineModel& Model);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    TTimelineModel& fModel;
};

class TTimelineDialog final : public QDialog, private TTimelineHost {
    Q_OBJECT

public:
    // How often the shown dialog asks for the log's times.
    static constexpr int kRefreshMs = 100;

    // Ask updates the model with the log's times and the units on
    // screen; Show is a click's ShowTime (both called on the window's
    // thread).
    TTimelineDialog(QWidget* Parent, std::function<void(TTimelineModel&)> Ask,
                    std::function<void(std::int64_t, std::size_t)> Show);
    ~TTimelineDialog() override;

    TTimelineModel& Model() noexcept { return fModel; }
    // Shows, raises and activates the dialog, its picture up to date.
    void Open();
    // Asks for the log's times now.
    void Refresh();
    // The log shown is closed or replaced (View, F5): the picture is emptied.
    void Clear();

private:
    // TTimelineHost
    void Redraw() override;
    void ShowTime(std::int64_t Micros, std::size_t Bucket) override;

    TTimelineModel fModel{*this};
    std::function<void(TTimelineModel&)> fRefresh;
    std::function<void(std::int64_t, std::size_t)> fShow;
    TTimelineView* fView = nullptr;
    QLabel* fStatus = nullptr;
    QTimer* fTimer = nullptr;
};

} // namespace vortelle
