#pragma once

// Decrypted text where a widget takes it: the log core hands text over as
// std::u16string, which becomes a QString only for the widget, and every
// QString copy of it is wiped.

#include <QString>

namespace vortelle {

// Overwrites the units of Shown and empties it; a buffer that another QString
// still shares (the memo's own copy) is left to its owner.
void WipeText(QString& Shown) noexcept;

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
