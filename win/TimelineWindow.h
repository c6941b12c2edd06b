#pragma once

// The Timeline window on Windows: a popup owned by the main window, titled
// "Timeline", that paints the picture of the log over time (TTimelineModel)
// in a child window of its own with GDI, and names the bar under the pointer
// in a status line under it. While shown, its timer asks the main window for
// the log's times and the lines on screen, so the picture fills in as the
// background pass runs and follows the user's scrolling; a click on a bar
// asks the main window to show that time. Esc or the close box hides it.
// Every message comes in through Guarded.

#include "view/TimelineModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vortelle {

class TTimelineWindow final : private TTimelineHost {
public:
    static constexpr const wchar_t* kClassName = L"VortelleTimeline";
    static constexpr const wchar_t* kPictureClassName = L"VortelleTimelinePicture";
    // Control ids of the picture and the status line.
    static constexpr int kPictureId = 301;
    static constexpr int kStatusId = 302;
    // How often the shown window asks for the log's times.
    static constexpr UINT kRefreshMs = 100;

    // Makes the window (hidden), owned by Owner, in Font (not owned). Ask
    // updates the model with the log's times and the units on screen; Show
    // is a click's ShowTime.
    TTimelineWindow(HWND Owner, HFONT Font, std::function<void(TTimelineModel&)> Ask,
                    std::function<void(std::int64_t, std::size_t)> Show);
    ~TTimelineWindow() override;
    TTimelineWindow(const TTimelineWindow&) = delete;
    TTimelineWindow& operator=(const TTimelineWindow&) = delete;

    HWND Handle() const noexcept { return fWindow; }
    HWND Picture() const noexcept { return fPicture; }
    HWND Status() const noexcept { return fStatus; }
    TTimelineModel& Model() noexcept { return fModel; }

    // Shows and activates the window, its picture up to date.
    void Open();
    // Asks for the log's times now.
    void Refresh();
    // The log shown is closed or replaced (View, F5): the picture is emptied.
    void Clear();
    // Esc in the window or its picture hides it: true when Message was that.
    bool PreTranslateMessage(const MSG& Message);

private:
    // TTimelineHost
    void Redraw() override;
    void ShowTime(std::int64_t Micros, std::size_t Bucket) override;

    static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam,
                                       LPARAM LParam) noexcept;
    static LRESULT CALLBACK PictureProc(HWND Window, UINT Message, WPARAM WParam,
                                        LPARAM LParam) noexcept;
    LRESULT HandleMessage(UINT Message, WPARAM WParam, LPARAM LParam);
    LRESULT HandlePicture(UINT Message, WPARAM WParam, LPARAM LParam);
    void Paint(HDC Dc, const RECT& Client);
    void Place();

    TTimelineModel fModel{*this};
    std::function<void(TTimelineModel&)> fAsk;
    std::function<void(std::int64_t, std::size_t)> fShow;
    HFONT fFont;
    HWND fWindow = nullptr;
    HWND fPicture = nullptr;
    HWND fStatus = nullptr;
    bool fTracking = false;
};

} // namespace vortelle
