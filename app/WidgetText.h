#pragma once

// Decrypted text where a widget takes it: the log core hands text over as
// std::u16string, which becomes a QString only for the widget, and every
// QString copy of it is wiped.

#include <QString>
#include <QStringView>

namespace vortelle {

// Overwrites the units of Shown and empties it; a buffer that another QString
// still shares (the memo's own copy) is left to its owner.
void WipeText(QString& Shown) noexcept;

// Appends Piece to Text; when Text's buffer must grow, the text moves to a
// buffer of twice the room and the old one is wiped (a QString that grows by
// itself leaves its old buffers unwiped). Throws std::bad_alloc, Text kept.
void AppendWiped(QString& Text, QStringView Piece);

// Wipes a QString when it goes out of scope.
class TTextWiper {
public:
    explicit TTextWiper(QString& Shown) noexcept : fText(Shown) {}
    ~TTextWiper() { WipeText(fText); }
    TTextWiper(const TTextWiper&) = delete;
    TTextWiper& operator=(const TTextWiper&) = delete;

private:
    QString& fText;
};

} // namespace vortelle
