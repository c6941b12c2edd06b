#include "app/PaneView.h"

#include "app/Application.h"
#include "app/Badge.h"
#include "app/QtParagraphShaper.h"
#include "app/RulerStrip.h"
#include "app/WipedMimeData.h"
#include "view/HighlightRules.h"
#include "view/LaidParagraph.h"
#include "view/LevelColours.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>

#include <optional>
#include <utility>

namespace vortelle {

namespace {

// The memo's document margin.
constexpr qreal kMargin = 4;

// A Qt key or scroll-bar action, and what the model calls it.
template <class E> struct TQtName {
    int Qt;
    E View;
};

template <class E, std::size_t N>
std::optional<E> ViewName(const TQtName<E> (&Names)[N], int Qt) noexcept {
    for (const TQtName<E>& name : Names) {
        if (name.Qt == Qt) {
            return name.View;
        }
    }
    return std::nullopt;
}

// Copy and Select All are the platform's key sequences, matched before these.
constexpr TQtName<EViewKey> kKeys[] = {
    {Qt::Key_Home, EViewKey::Home},     {Qt::Key_End, EViewKey::End},
    {Qt::Key_Up, EViewKey::Up},         {Qt::Key_Down, EViewKey::Down},
    {Qt::Key_PageUp, EViewKey::PageUp}, {Qt::Key_PageDown, EViewKey::PageDown},
    {Qt::Key_Left, EViewKey::Left},     {Qt::Key_Right, EViewKey::Right},
    {Qt::Key_Return, EViewKey::Enter},  {Qt::Key_Enter, EViewKey::Enter},
    {Qt::Key_Escape, EViewKey::Escape},
};

constexpr TQtName<EBarAction> kBarActions[] = {
    {QAbstractSlider::SliderSingleStepSub, EBarAction::RowUp},
    {QAbstractSlider::SliderSingleStepAdd, EBarAction::RowDown},
    {QAbstractSlider::SliderPageStepSub, EBarAction::PageUp},
    {QAbstractSlider::SliderPageStepAdd, EBarAction::PageDown},
    {QAbstractSlider::SliderToMinimum, EBarAction::ToStart},
    {QAbstractSlider::SliderToMaximum, EBarAction::ToEnd},
};

std::optional<EViewKey> ViewKey(const QKeyEvent& Event) {
    if (Event.matches(QKeySequence::Copy)) {
        return EViewKey::Copy;
    }
    if (Event.matches(QKeySequence::SelectAll)) {
        return EViewKey::SelectAll;
    }
    return ViewName(kKeys, Event.key());
}

TRgb Rgb(const QColor& Colour) noexcept {
    return {static_cast<std::uint8_t>(Colour.red()), static_cast<std::uint8_t>(Colour.green()),
            static_cast<std::uint8_t>(Colour.blue())};
}

QColor Colour(TRgb Rgb) {
    return {Rgb.R, Rgb.G, Rgb.B};
}

// Sets Bar to the model's range, page, step and value.
void SetBar(QScrollBar& Bar, int Maximum, int PageStep, int Step, int Value) {
    Bar.setRange(0, Maximum);
    Bar.setPageStep(PageStep);
    Bar.setSingleStep(Step);
    Bar.setValue(Value);
}

} // namespace

TPaneView::TPaneView(QWidget* Parent) : QAbstractScrollArea(Parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setRange(0, 0);
    horizontalScrollBar()->setRange(0, 0);
    ConnectBar(*verticalScrollBar(), &TPaneModel::BarMoved, &TPaneModel::BarAction,
               &TPaneModel::BarValue);
    ConnectBar(*horizontalScrollBar(), &TPaneModel::AcrossMoved, &TPaneModel::AcrossAction,
               &TPaneModel::AcrossValue);
    fRuler = new TRulerStrip(*this, [this]() -> TRulerModel* {
        TPaneModel* const model = OpenModel();
        return model != nullptr ? model->Ruler() : nullptr;
    });
}

void TPaneView::ConnectBar(QScrollBar& Bar, void (TPaneModel::*Moved)(int),
                           void (TPaneModel::*Act)(EBarAction), int (TPaneModel::*Value)() const) {
    connect(&Bar, &QScrollBar::valueChanged, this, [this, Moved](int To) {
        if (TPaneModel* const model = OpenModel(); model != nullptr && !fSettingBars) {
            (model->*Moved)(To);
        }
    });
    // The bar applies its own step after actionTriggered: it is put where the
    // model went, so that it lands where the rows are.
    connect(&Bar, &QScrollBar::actionTriggered, this, [this, &Bar, Act, Value](int Action) {
        const std::optional<EBarAction> action = ViewName(kBarActions, Action);
        if (TPaneModel* const model = OpenModel(); model != nullptr && action && !fSettingBars) {
            (model->*Act)(*action);
            Bar.setSliderPosition((model->*Value)());
        }
    });
}

void TPaneView::SetModel(TPaneModel* Model) {
    fModel = Model;
    if (Model == nullptr) {
        fPoll.stop();
    }
    fRuler->SetShown(Model != nullptr && Model->Ruler() != nullptr);
    SetViewport();
    BarChanged();
    viewport()->update();
}

TPaneModel* TPaneView::OpenModel() const noexcept {
    return fModel != nullptr && fModel->IsOpen() ? fModel : nullptr;
}

void TPaneView::SetViewport() {
    if (fModel != nullptr) {
        fModel->SetViewport(viewport()->width(), viewport()->height(), kMargin, kMargin);
    }
}

// ---- The host's side ----------------------------------------------------------

void TPaneView::Redraw(bool Now) {
    if (Now) {
        viewport()->repaint();
        fRuler->repaint();
    } else {
        viewport()->update();
        fRuler->update();
    }
}

void TPaneView::BarChanged() {
    // The bars' own moves come back to the model through their signals, not
    // these. Their range signals still go out: an "as needed" bar shows or
    // hides by them.
    const QScopedValueRollback<bool> setting(fSettingBars, true);
    if (fModel != nullptr) {
        SetBar(*verticalScrollBar(), fModel->BarMaximum(), fModel->BarPageStep(), 1,
               fModel->BarValue());
        SetBar(*horizontalScrollBar(), fModel->AcrossMaximum(), fModel->AcrossPageStep(),
               fModel->AcrossStep(), fModel->AcrossValue());
    }
}

void TPaneView::PutOnClipboard(std::u16string_view Selected) {
    // The clipboard keeps one UTF-8 copy; this QString is wiped, the model's
    // own copy by the model.
    QString text = QString::fromUtf16(Selected.data(), static_cast<qsizetype>(Selected.size()));
    CopyToClipboard(text);
}

void TPaneView::Post(std::function<void()> Step) {
    QTimer::singleShot(0, this, [Step = std::move(Step)] { RunGuarded(Step); });
}

void TPaneView::SetPolling(bool On) {
    if (On) {
        fPoll.start(TPaneModel::kPollMs, this);
    } else {
        fPoll.stop();
    }
}

// ---- Painting -----------------------------------------------------------------

void TPaneView::paintEvent(QPaintEvent* /*Event*/) {
    QPainter painter(viewport());
    if (OpenModel() == nullptr) {
        return;
    }
    PaintRows(painter);
    QPoint corner = viewport()->rect().topRight() + QPoint(-kBadgeGap, kBadgeGap);
    for (const std::u16string& badge : fModel->Badges()) {
        const QRect box =
            PaintBadge(painter, corner, QString::fromStdU16String(badge), palette(), font());
        corner.setY(box.bottom() + kBadgeGap);
    }
    // The rows just painted may be wider than any before: the horizontal bar
    // grows once this paint is over.
    if (horizontalScrollBar()->maximum() != fModel->AcrossMaximum()) {
        QTimer::singleShot(0, this, [this] { BarChanged(); });
    }
}

void TPaneView::PaintRows(QPainter& Painter) {
    const bool focused = hasFocus();
    const std::vector<TPaintRow> rows = fModel->PaintRows(focused);
    // The selection is in the active highlight while the pane has the focus,
    // else in the inactive one, as in the memo.
    const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
    const QBrush highlight = palette().brush(group, QPalette::Highlight);
    // Each row's text in its level's colour, where that is readable on the
    // background it is drawn on, and the highlight rules' colours over it.
    const TLevelPalette levels(Rgb(palette().color(group, QPalette::Base)),
                               Rgb(palette().color(group, QPalette::Text)), Rgb(highlight.color()),
                               Rgb(palette().color(group, QPalette::HighlightedText)));
    const auto band = [this](const TPaintRow& Row) {
        return QRectF(0, Row.Row.Top, viewport()->width(), Row.Row.Laid->RowHeight(Row.Row.Row));
    };
    const QColor tint(kMarkTint.R, kMarkTint.G, kMarkTint.B);
    for (const TPaintRow& row : rows) {
        if (row.WholeRow) {
            Painter.fillRect(band(row), highlight);
        } else if (row.Marked) {
            Painter.fillRect(band(row), tint);
        }
    }
    std::vector<TColourRun> runs;
    QList<QTextLayout::FormatRange> ranges;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TPaintRow& row = rows[i];
        // A paragraph is drawn once, from its first row on screen, with the
        // caret and the colours of whichever of its rows hold them.
        if (i == 0 || row.Row.Laid != rows[i - 1].Row.Laid) {
            std::optional<std::ptrdiff_t> caret;
            runs.clear();
            for (std::size_t k = i; k < rows.size() && rows[k].Row.Laid == row.Row.Laid; ++k) {
                caret = caret ? caret : rows[k].Caret;
                runs.insert(runs.end(), rows[k].Colours.begin(), rows[k].Colours.end());
            }
            ranges.clear();
            for (const TTextStretch& stretch :
                 TextStretches(runs, row.SelectedFrom, row.SelectedTo, Rgb(highlight.color()),
                               levels.SelectedText(row.Level))) {
                QTextLayout::FormatRange range{static_cast<int>(stretch.First),
                                               static_cast<int>(stretch.Last - stretch.First),
                                               {}};
                range.format.setForeground(Colour(stretch.Colour));
                if (stretch.Selected) {
                    range.format.setBackground(highlight);
                }
                ranges.push_back(std::move(range));
            }
            const TLaidParagraph& laid = *row.Row.Laid;
            const TRgb text = row.WholeRow ? levels.SelectedText(row.Level)
                              : row.Marked ? levels.MarkedText(row.Level)
                                           : levels.Text(row.Level);
            // A filter's context rows (and separators) faded, off the
            // selection.
            Painter.setPen(Colour(
                row.Context && !row.WholeRow
                    ? FadedText(text, row.Marked ? kMarkTint
                                                 : Rgb(palette().color(group, QPalette::Base)))
                    : text));
            static_cast<const TQtShapedParagraph&>(laid.Shaped())
                .Draw(Painter, QPointF(row.Left, row.Row.Top - laid.RowY(row.Row.Row)), ranges,
                      caret, viewport()->rect());
        }
        if (row.Current) {
            Painter.setPen(palette().color(QPalette::Text));
            Painter.drawRect(band(row).adjusted(0, 0, -1, -1));
        }
    }
}

// ---- Input --------------------------------------------------------------------

void TPaneView::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    fRuler->Place();
    SetViewport();
}

void TPaneView::keyPressEvent(QKeyEvent* Event) {
    const std::optional<EViewKey> key = ViewKey(*Event);
    const Qt::KeyboardModifiers modifiers = Event->modifiers();
    if (fModel == nullptr || !key ||
        !fModel->Key(*key, modifiers.testFlag(Qt::ShiftModifier),
                     modifiers.testFlag(Qt::ControlModifier))) {
        // Esc with nothing to stop, and every other key, go on to the owner.
        QAbstractScrollArea::keyPressEvent(Event);
    }
}

bool TPaneView::viewportEvent(QEvent* Event) {
    TPaneModel* const model = OpenModel();
    const auto* const mouse = dynamic_cast<const QMouseEvent*>(Event);
    const bool left = mouse != nullptr && mouse->button() == Qt::LeftButton;
    if (model == nullptr) {
        return QAbstractScrollArea::viewportEvent(Event);
    }
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
        if (left) {
            model->Press(mouse->position().x(), mouse->position().y(),
                         mouse->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (left) {
            model->DoubleClick(mouse->position().x(), mouse->position().y());
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (mouse->buttons().testFlag(Qt::LeftButton)) {
            model->Drag(mouse->position().x(), mouse->position().y());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (left) {
            model->Release();
        }
        break;
    case QEvent::Wheel:
        model->Wheel(static_cast<const QWheelEvent*>(Event)->angleDelta().y(),
                     QApplication::wheelScrollLines());
        return true;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(Event);
}

bool TPaneView::event(QEvent* Event) {
    // The caret and the current row's frame show only with the focus.
    if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut) {
        viewport()->update();
    }
    return QAbstractScrollArea::event(Event);
}

void TPaneView::timerEvent(QTimerEvent* Event) {
    if (Event->timerId() != fPoll.timerId()) {
        QAbstractScrollArea::timerEvent(Event);
    } else if (fModel != nullptr) {
        fModel->Poll();
    }
}

} // namespace vortelle
