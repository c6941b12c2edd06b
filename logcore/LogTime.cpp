#include "logcore/LogTime.h"

#include "crypto/SecureWipe.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace vortelle {

namespace {

inline bool IsDigit(char C) noexcept {
    return C >= '0' && C <= '9';
}
inline bool IsAlnum(char C) noexcept {
    return IsDigit(C) || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}
inline char Lower(char C) noexcept {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// Days from 1970-01-01 to the civil date Year-Month-Day (proleptic
// Gregorian), after H. Hinnant's days_from_civil.
std::int64_t DaysFromCivil(std::int64_t Year, unsigned Month, unsigned Day) noexcept {
    Year -= Month <= 2;
    const std::int64_t era = (Year >= 0 ? Year : Year - 399) / 400;
    const auto yoe = static_cast<unsigned>(Year - era * 400);
    const unsigned doy = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(int Year) noexcept {
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

unsigned DaysInMonth(int Year, unsigned Month) noexcept {
    constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return Month == 2 && IsLeap(Year) ? 29 : kDays[Month - 1];
}

// A timestamp read from text, before it is put on the civil scale.
struct TStamp {
    int Year = 1970;
    unsigned Month = 1;
    unsigned Day = 1;
    unsigned Hour = 0;
    unsigned Minute = 0;
    unsigned Second = 0;
    std::int64_t Micros = 0;
    int FractionDigits = 0;
    bool HasSeconds = false;
    bool HasZone = false;
    int ZoneMinutes = 0;
    // A Unix time's whole seconds.
    std::int64_t UnixSeconds = 0;
};

// Reads text from a position, never beyond its end.
class TReader {
public:
    TReader(std::string_view Text, std::size_t At) noexcept : fText(Text), fAt(At) {}

    std::size_t At() const noexcept { return fAt; }
    bool AtEnd() const noexcept { return fAt >= fText.size(); }
    char Peek(std::size_t Ahead = 0) const noexcept {
        return fAt + Ahead < fText.size() ? fText[fAt + Ahead] : '\0';
    }
    bool Take(char C) noexcept {
        if (Peek() == C && !AtEnd()) {
            ++fAt;
            return true;
        }
        return false;
    }
    // Exactly Count digits.
    bool Digits(int Count, unsigned& Value) noexcept {
        unsigned v = 0;
        for (int i = 0; i < Count; ++i) {
            const char c = Peek(static_cast<std::size_t>(i));
            if (!IsDigit(c)) {
                return false;
            }
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        fAt += static_cast<std::size_t>(Count);
        Value = v;
        return true;
    }
    // One or two digits.
    bool ShortNumber(unsigned& Value) noexcept {
        if (!IsDigit(Peek())) {
            return false;
        }
        Value = static_cast<unsigned>(Peek() - '0');
        ++fAt;
        if (IsDigit(Peek())) {
            Value = Value * 10 + static_cast<unsigned>(Peek() - '0');
            ++fAt;
        }
        return true;
    }
    // A fraction's digits after its separator, any number of them: the first
    // six give microseconds.
    void Fraction(TStamp& Stamp) noexcept {
        std::int64_t micros = 0;
        int digits = 0;
        while (IsDigit(Peek())) {
            if (digits < 6) {
                micros = micros * 10 + (Peek() - '0');
            }
            ++digits;
            ++fAt;
        }
        for (int i = digits; i < 6; ++i) {
            micros *= 10;
        }
        Stamp.Micros = micros;
        Stamp.FractionDigits = digits;
    }
    // Whether the next bytes are Word, ignoring case; takes them if so.
    bool TakeWord(std::string_view Word) noexcept {
        for (std::size_t i = 0; i < Word.size(); ++i) {
            if (Lower(Peek(i)) != Word[i]) {
                return false;
            }
        }
        fAt += Word.size();
        return true;
    }

private:
    std::string_view fText;
    std::size_t fAt;
};

// HH:mm[:ss]: Short allows a one-digit hour, NeedSeconds rejects a time
// without seconds. Reads no byte beyond the seconds (the minutes when there
// are none) but the two after the minutes.
bool ReadClockHead(TReader& In, TStamp& Stamp, bool Short, bool NeedSeconds) noexcept {
    if (Short ? !In.ShortNumber(Stamp.Hour) : !In.Digits(2, Stamp.Hour)) {
        return false;
    }
    if (!In.Take(':') || !In.Digits(2, Stamp.Minute)) {
        return false;
    }
    if (In.Peek() == ':' && IsDigit(In.Peek(1))) {
        In.Take(':');
        if (!In.Digits(2, Stamp.Second)) {
            return false;
        }
        Stamp.HasSeconds = true;
    }
    return Stamp.HasSeconds || !NeedSeconds;
}

// A clock's (.|,)fraction after its seconds, when there is one.
void ReadClockFraction(TReader& In, TStamp& Stamp) noexcept {
    if (Stamp.HasSeconds && (In.Peek() == '.' || In.Peek() == ',') && IsDigit(In.Peek(1))) {
        In.Take(In.Peek());
        In.Fraction(Stamp);
    }
}

// HH:mm[:ss[(.|,)fraction]], as ReadClockHead.
bool ReadClock(TReader& In, TStamp& Stamp, bool Short, bool NeedSeconds) noexcept {
    if (!ReadClockHead(In, Stamp, Short, NeedSeconds)) {
        return false;
    }
    ReadClockFraction(In, Stamp);
    return true;
}

// Z, +hh:mm, +hhmm or +hh (and '-'); Spaced allows one blank before a sign.
void ReadZone(TReader& In, TStamp& Stamp, bool Spaced) noexcept {
    if (In.Take('Z') || In.Take('z')) {
        Stamp.HasZone = true;
        return;
    }
    const std::size_t skip = Spaced && In.Peek() == ' ' ? 1 : 0;
    const char sign = In.Peek(skip);
    if (sign != '+' && sign != '-') {
        return;
    }
    TReader ahead = In;
    for (std::size_t i = 0; i <= skip; ++i) {
        ahead.Take(ahead.Peek());
    }
    unsigned hours = 0;
    unsigned minutes = 0;
    if (!ahead.Digits(2, hours)) {
        return;
    }
    if (ahead.Peek() == ':' && IsDigit(ahead.Peek(1))) {
        ahead.Take(':');
    }
    if (IsDigit(ahead.Peek()) && !ahead.Digits(2, minutes)) {
        return;
    }
    // After a blank only a whole offset is one: "08:00:00 -12 items" has none.
    if (skip == 1 && ahead.At() != In.At() + 6 && ahead.At() != In.At() + 7) {
        return;
    }
    if (hours > 23 || minutes > 59 || IsDigit(ahead.Peek())) {
        return;
    }
    In = ahead;
    Stamp.HasZone = true;
    Stamp.ZoneMinutes = static_cast<int>(hours * 60 + minutes) * (sign == '-' ? -1 : 1);
}

// A month's English abbreviation ("Dec"), any case.
bool ReadMonthName(TReader& In, unsigned& Month) noexcept {
    constexpr std::string_view kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    for (unsigned m = 0; m < 12; ++m) {
        if (In.TakeWord(kMonths[m])) {
            Month = m + 1;
            return true;
        }
    }
    return false;
}

// A 12-hour clock's " AM"/" PM", when there is one.
bool ReadMeridiem(TReader& In, TStamp& Stamp) noexcept {
    TReader ahead = In;
    if (!ahead.Take(' ')) {
        return true;
    }
    const bool pm = ahead.TakeWord("pm");
    if ((!pm && !ahead.TakeWord("am")) || IsAlnum(ahead.Peek())) {
        return true;
    }
    if (Stamp.Hour < 1 || Stamp.Hour > 12) {
        return false;
    }
    Stamp.Hour = Stamp.Hour % 12 + (pm ? 12 : 0);
    In = ahead;
    return true;
}

bool ValidDate(const TStamp& Stamp) noexcept {
    return Stamp.Year >= 1 && Stamp.Year <= 9999 && Stamp.Month >= 1 && Stamp.Month <= 12 &&
           Stamp.Day >= 1 && Stamp.Day <= DaysInMonth(Stamp.Year, Stamp.Month);
}

bool ValidClock(const TStamp& Stamp) noexcept {
    // A leap second's :60 is allowed.
    return Stamp.Hour < 24 && Stamp.Minute < 60 && Stamp.Second <= 60;
}

// Microseconds on the civil scale of a zoned time given in UTC.
std::int64_t LocalFromUtc(std::int64_t UtcMicros) noexcept {
    const std::int64_t seconds = UtcMicros >= 0
                                     ? UtcMicros / kMicrosPerSecond
                                     : -((-UtcMicros + kMicrosPerSecond - 1) / kMicrosPerSecond);
    return UtcMicros + LocalOffsetSeconds(seconds) * kMicrosPerSecond;
}

// The stamp on the civil scale with its whole seconds there (before its
// zone) being Seconds: zoned stamps moved into the local zone.
TLogTime AtSeconds(const TStamp& Stamp, std::int64_t Seconds) noexcept {
    std::int64_t micros = Seconds * kMicrosPerSecond + Stamp.Micros;
    if (Stamp.HasZone) {
        micros = LocalFromUtc(micros - std::int64_t{Stamp.ZoneMinutes} * 60 * kMicrosPerSecond);
    }
    return TLogTime{micros, Stamp.HasZone};
}

// The stamp's whole seconds on the civil scale, before its zone.
std::int64_t CivilSeconds(const TStamp& Stamp, bool HasDate) noexcept {
    const std::int64_t days = HasDate ? DaysFromCivil(Stamp.Year, Stamp.Month, Stamp.Day) : 0;
    return days * 86400 + Stamp.Hour * 3600 + Stamp.Minute * 60 + Stamp.Second;
}

// The stamp on the civil scale: zoned stamps moved into the local zone.
TLogTime ToLogTime(const TStamp& Stamp, bool HasDate) noexcept {
    return AtSeconds(Stamp, CivilSeconds(Stamp, HasDate));
}

// CivilSeconds of a stamp read as Form, when its date and clock are valid.
std::optional<std::int64_t> ValidSeconds(const TStamp& Stamp, ETimeForm Form) noexcept {
    const bool hasDate = Form != ETimeForm::TimeOfDay;
    if ((hasDate && !ValidDate(Stamp)) || !ValidClock(Stamp)) {
        return std::nullopt;
    }
    return CivilSeconds(Stamp, hasDate);
}

// Reads the head of a timestamp of Form: its bytes up to the end of its
// seconds field (a Unix time's whole seconds; an ISO time's minutes when it
// has no seconds). What it reads into Stamp depends on those bytes alone,
// and Year (Stamp.Year on entry) where the form has none.
bool ReadHead(TReader& In, TStamp& Stamp, ETimeForm Form) noexcept {
    switch (Form) {
    case ETimeForm::None:
        return false;
    case ETimeForm::Iso: {
        unsigned year = 0;
        if (!In.Digits(4, year) || !In.Take('-') || !In.Digits(2, Stamp.Month) || !In.Take('-') ||
            !In.Digits(2, Stamp.Day)) {
            return false;
        }
        Stamp.Year = static_cast<int>(year);
        if (!In.Take('T') && !In.Take('t') && !In.Take(' ')) {
            return false;
        }
        return ReadClockHead(In, Stamp, false, false);
    }
    case ETimeForm::Slashed: {
        unsigned year = 0;
        if (!In.Digits(4, year) || !In.Take('/') || !In.Digits(2, Stamp.Month) || !In.Take('/') ||
            !In.Digits(2, Stamp.Day) || !In.Take(' ') || !ReadClockHead(In, Stamp, false, true)) {
            return false;
        }
        Stamp.Year = static_cast<int>(year);
        return true;
    }
    case ETimeForm::Dotted: {
        unsigned year = 0;
        if (!In.Digits(2, Stamp.Day) || !In.Take('.') || !In.Digits(2, Stamp.Month) ||
            !In.Take('.') || !In.Digits(4, year) || !In.Take(' ') ||
            !ReadClockHead(In, Stamp, false, true)) {
            return false;
        }
        Stamp.Year = static_cast<int>(year);
        return true;
    }
    case ETimeForm::UsClock: {
        unsigned year = 0;
        if (!In.ShortNumber(Stamp.Month) || !In.Take('/') || !In.ShortNumber(Stamp.Day) ||
            !In.Take('/') || !In.Digits(4, year) || !In.Take(' ') ||
            !ReadClockHead(In, Stamp, true, true)) {
            return false;
        }
        Stamp.Year = static_cast<int>(year);
        return true;
    }
    case ETimeForm::Apache: {
        unsigned year = 0;
        if (!In.Digits(2, Stamp.Day) || !In.Take('/') || !ReadMonthName(In, Stamp.Month) ||
            !In.Take('/') || !In.Digits(4, year) || !In.Take(':') ||
            !ReadClockHead(In, Stamp, false, true)) {
            return false;
        }
        Stamp.Year = static_cast<int>(year);
        return true;
    }
    case ETimeForm::Syslog:
        if (!ReadMonthName(In, Stamp.Month) || !In.Take(' ')) {
            return false;
        }
        In.Take(' ');
        return In.ShortNumber(Stamp.Day) && In.Take(' ') && ReadClockHead(In, Stamp, false, true);
    case ETimeForm::Glog:
        return In.Digits(2, Stamp.Month) && In.Digits(2, Stamp.Day) && In.Take(' ') &&
               ReadClockHead(In, Stamp, false, true);
    case ETimeForm::Logcat:
        return In.Digits(2, Stamp.Month) && In.Take('-') && In.Digits(2, Stamp.Day) &&
               In.Take(' ') && ReadClockHead(In, Stamp, false, true);
    case ETimeForm::TimeOfDay:
        return ReadClockHead(In, Stamp, false, true);
    case ETimeForm::UnixSeconds:
    case ETimeForm::UnixMillis: {
        // Both begin with ten digits of whole seconds.
        std::int64_t value = 0;
        for (int i = 0; i < 10; ++i) {
            const char c = In.Peek();
            if (!IsDigit(c)) {
                return false;
            }
            value = value * 10 + (c - '0');
            In.Take(c);
        }
        Stamp.UnixSeconds = value;
        Stamp.HasZone = true;
        Stamp.HasSeconds = true;
        return true;
    }
    }
    return false;
}

// Reads the rest of a timestamp of Form whose head ReadHead read into Stamp:
// the fraction, a zone or a meridiem, and where the timestamp ends; the time
// when it is a valid one. Known, when given, is ValidSeconds of the head
// (which a meridiem changes: a US clock's is found again).
std::optional<TLogTime> ReadTail(TReader& In, TStamp& Stamp, ETimeForm Form,
                                 const std::optional<std::int64_t>* Known = nullptr) noexcept {
    switch (Form) {
    case ETimeForm::None:
        return std::nullopt;
    case ETimeForm::Iso:
    case ETimeForm::Slashed:
    case ETimeForm::Apache:
        ReadClockFraction(In, Stamp);
        ReadZone(In, Stamp, true);
        break;
    case ETimeForm::UsClock:
        ReadClockFraction(In, Stamp);
        if (!ReadMeridiem(In, Stamp)) {
            return std::nullopt;
        }
        break;
    case ETimeForm::Dotted:
    case ETimeForm::Syslog:
    case ETimeForm::Glog:
    case ETimeForm::Logcat:
    case ETimeForm::TimeOfDay:
        ReadClockFraction(In, Stamp);
        break;
    case ETimeForm::UnixSeconds:
        if (IsDigit(In.Peek())) {
            return std::nullopt;
        }
        if (In.Peek() == '.' && IsDigit(In.Peek(1))) {
            In.Take('.');
            In.Fraction(Stamp);
        }
        return TLogTime{LocalFromUtc(Stamp.UnixSeconds * kMicrosPerSecond + Stamp.Micros), true};
    case ETimeForm::UnixMillis: {
        unsigned millis = 0;
        if (!In.Digits(3, millis) || IsDigit(In.Peek())) {
            return std::nullopt;
        }
        Stamp.Micros = std::int64_t{millis} * 1000;
        Stamp.FractionDigits = 3;
        return TLogTime{LocalFromUtc(Stamp.UnixSeconds * kMicrosPerSecond + Stamp.Micros), true};
    }
    }
    // A timestamp ends where a word would: "12:00:00x" or "12:00:001" is none.
    if (IsAlnum(In.Peek())) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> seconds =
        Known != nullptr && Form != ETimeForm::UsClock ? *Known : ValidSeconds(Stamp, Form);
    if (!seconds) {
        return std::nullopt;
    }
    return AtSeconds(Stamp, *seconds);
}

// Reads a timestamp of Form at Line[At]; Year is assumed where the form has
// none.
std::optional<TLogTime> ReadForm(std::string_view Line, std::size_t At, ETimeForm Form,
                                 int Year) noexcept {
    TReader in(Line, At);
    TStamp stamp;
    stamp.Year = Year;
    if (!ReadHead(in, stamp, Form)) {
        return std::nullopt;
    }
    return ReadTail(in, stamp, Form);
}

constexpr ETimeForm kForms[] = {
    ETimeForm::Iso,       ETimeForm::Slashed,    ETimeForm::Dotted,      ETimeForm::UsClock,
    ETimeForm::Apache,    ETimeForm::Syslog,     ETimeForm::Logcat,      ETimeForm::Glog,
    ETimeForm::TimeOfDay, ETimeForm::UnixMillis, ETimeForm::UnixSeconds,
};

std::string_view Head(std::string_view Line) noexcept {
    Line = Line.substr(0, kLevelBytes);
    if (Line.substr(0, 3) == "\xEF\xBB\xBF") {
        Line.remove_prefix(3);
    }
    return Line;
}

// Where the value after a syslog "<PRI>" (and an RFC 5424 version) starts.
std::optional<std::size_t> AfterPri(std::string_view Line) noexcept {
    if (Line.empty() || Line[0] != '<') {
        return std::nullopt;
    }
    std::size_t i = 1;
    while (i < Line.size() && i < 5 && IsDigit(Line[i])) {
        ++i;
    }
    if (i == 1 || i >= Line.size() || Line[i] != '>') {
        return std::nullopt;
    }
    ++i;
    if (i + 1 < Line.size() && IsDigit(Line[i]) && Line[i + 1] == ' ') {
        i += 2;
    }
    return i;
}

// After the Nth (from 0) '['.
std::optional<std::size_t> AfterBracket(std::string_view Line, std::size_t Nth) noexcept {
    for (std::size_t i = 0; i < Line.size(); ++i) {
        if (Line[i] == '[' && Nth-- == 0) {
            return i + 1;
        }
    }
    return std::nullopt;
}

bool IsLevelLetter(char C) noexcept {
    return C == 'I' || C == 'W' || C == 'E' || C == 'F' || C == 'D' || C == 'V';
}

// The keys of time fields, and how many ways a field is written (a JSON
// key, a logfmt key): a Field place's Where is the key's index plus
// kFieldKeys for logfmt.
constexpr std::string_view kFieldKeys[] = {"timestamp", "@timestamp", "time", "@t", "ts"};
constexpr std::size_t kFieldKeyCount = sizeof kFieldKeys / sizeof kFieldKeys[0];
constexpr std::size_t kFieldWays = 2 * kFieldKeyCount;

// Where the value of the time field Where names starts: after a JSON key
// ("time": the string's first byte, or the number's) or a logfmt key at a
// field's start (time=, inside its quotes when quoted).
std::optional<std::size_t> FieldValue(std::string_view Line, std::size_t Where) noexcept {
    const std::string_view key = kFieldKeys[Where % kFieldKeyCount];
    const bool json = Where < kFieldKeyCount;
    for (std::size_t at = Line.find(key); at != std::string_view::npos;
         at = Line.find(key, at + 1)) {
        std::size_t j = at + key.size();
        if (json) {
            if (at == 0 || Line[at - 1] != '"' || j >= Line.size() || Line[j] != '"') {
                continue;
            }
            ++j;
            while (j < Line.size() && Line[j] == ' ') {
                ++j;
            }
            if (j >= Line.size() || Line[j] != ':') {
                continue;
            }
            ++j;
            while (j < Line.size() && Line[j] == ' ') {
                ++j;
            }
        } else {
            if ((at > 0 && Line[at - 1] != ' ' && Line[at - 1] != '\t') || j >= Line.size() ||
                Line[j] != '=') {
                continue;
            }
            ++j;
        }
        if (j < Line.size() && Line[j] == '"') {
            ++j;
        }
        return j;
    }
    return std::nullopt;
}

std::optional<std::size_t> PlaceOf(std::string_view Line, ETimePlace Place,
                                   std::size_t Where) noexcept {
    switch (Place) {
    case ETimePlace::Start:
        return 0;
    case ETimePlace::AfterPri:
        return AfterPri(Line);
    case ETimePlace::AfterLetter:
        if (!Line.empty() && IsLevelLetter(Line[0])) {
            return 1;
        }
        return std::nullopt;
    case ETimePlace::Bracket:
        return AfterBracket(Line, Where);
    case ETimePlace::Field:
        return FieldValue(Line, Where);
    case ETimePlace::Offset:
        if (Where < Line.size()) {
            return Where;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool FormUnsaidYear(ETimeForm Form) noexcept {
    return Form == ETimeForm::Syslog || Form == ETimeForm::Glog || Form == ETimeForm::Logcat;
}

} // namespace

int CurrentLocalYear() noexcept {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &now) != 0) {
        return 1970;
    }
#else
    if (localtime_r(&now, &local) == nullptr) {
        return 1970;
    }
#endif
    return local.tm_year + 1900;
}

namespace {

// The local zone's offset at UtcSeconds, from the C library.
std::int64_t AskOffsetSeconds(std::int64_t UtcSeconds) noexcept {
    const auto utc = static_cast<std::time_t>(UtcSeconds);
    if (static_cast<std::int64_t>(utc) != UtcSeconds) {
        return 0;
    }
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &utc) != 0) {
        return 0;
    }
#else
    if (localtime_r(&utc, &local) == nullptr) {
        return 0;
    }
#endif
    const std::int64_t wall =
        DaysFromCivil(std::int64_t{local.tm_year} + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday)) *
            86400 +
        local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return wall - UtcSeconds;
}

} // namespace

std::int64_t LocalOffsetSeconds(std::int64_t UtcSeconds) noexcept {
    // The C library's local zone (TZ on Linux, the system's zone or TZ with
    // MinGW's run-time): the wall clock at UtcSeconds, less UtcSeconds. The
    // C library takes a lock for each answer, which threads reading a zoned
    // log's times at once wait on; each thread keeps the offset of the
    // quarter hour last asked for, where it is the same at its first and last
    // second (no zone changes its offset twice within one), for the TZ it was
    // asked under.
    constexpr std::int64_t kSlot = 900;
    struct TCache {
        std::int64_t Slot = std::numeric_limits<std::int64_t>::min();
        std::int64_t Offset = 0;
        std::array<char, 64> Zone{};
        bool HasZone = false;
    };
    thread_local TCache cache;
    const char* const zone = std::getenv("TZ");
    const std::size_t zoneSize = zone != nullptr ? std::strlen(zone) : 0;
    const bool sameZone = (zone != nullptr) == cache.HasZone &&
                          (zone == nullptr || (zoneSize < cache.Zone.size() &&
                                               std::strcmp(zone, cache.Zone.data()) == 0));
    const std::int64_t slot =
        UtcSeconds >= 0 ? UtcSeconds / kSlot : -((-UtcSeconds + kSlot - 1) / kSlot);
    if (sameZone && slot == cache.Slot) {
        return cache.Offset;
    }
    const std::int64_t offset = AskOffsetSeconds(UtcSeconds);
    if (zoneSize < cache.Zone.size() && slot > std::numeric_limits<std::int64_t>::min() / kSlot &&
        AskOffsetSeconds(slot * kSlot) == offset &&
        AskOffsetSeconds(slot * kSlot + kSlot - 1) == offset) {
        cache.Slot = slot;
        cache.Offset = offset;
        cache.HasZone = zone != nullptr;
        cache.Zone.fill('\0');
        if (zone != nullptr) {
            std::memcpy(cache.Zone.data(), zone, zoneSize);
        }
    }
    return offset;
}

bool TTimeForm::UnsaidYear() const noexcept {
    for (std::size_t i = 0; i < fFormCount; ++i) {
        if (FormUnsaidYear(fForms[i].Form)) {
            return true;
        }
    }
    return false;
}

void TTimeForm::Learn(std::span<const std::string_view> Samples) noexcept {
    for (const std::string_view sample : Samples) {
        Learn(sample);
    }
}

void TTimeForm::Learn(std::string_view Sample) noexcept {
    const std::string_view line = Head(Sample);
    TCandidate found;
    std::optional<TLogTime> time;
    const auto tryAt = [&](ETimePlace Place, std::size_t Where) {
        const std::optional<std::size_t> at = PlaceOf(line, Place, Where);
        if (!at) {
            return false;
        }
        for (const ETimeForm form : kForms) {
            // A glog head is a level letter and MMdd; elsewhere four digits
            // and a clock are too weak a sign.
            if ((form == ETimeForm::Glog) != (Place == ETimePlace::AfterLetter)) {
                continue;
            }
            // Four years' worth of Feb 29 and no year: learning takes a leap
            // year, so that such a line still shows its form.
            time = ReadForm(line, *at, form, 2000);
            if (time) {
                found = TCandidate{form, Place, static_cast<std::uint16_t>(Where), 1, time->Zoned};
                return true;
            }
        }
        return false;
    };
    bool hit = tryAt(ETimePlace::Start, 0) || tryAt(ETimePlace::AfterPri, 0) ||
               tryAt(ETimePlace::AfterLetter, 0);
    for (std::size_t way = 0; !hit && way < kFieldWays; ++way) {
        hit = tryAt(ETimePlace::Field, way);
    }
    for (std::size_t nth = 0; !hit && nth < 4; ++nth) {
        hit = tryAt(ETimePlace::Bracket, nth);
    }
    for (std::size_t i = 1; !hit && i < kOffsetBytes && i < line.size(); ++i) {
        if (IsAlnum(line[i]) && !IsAlnum(line[i - 1])) {
            hit = tryAt(ETimePlace::Offset, i);
        }
    }
    if (!hit) {
        return;
    }
    for (std::size_t i = 0; i < fCandidateCount; ++i) {
        TCandidate& known = fCandidates[i];
        if (known.Form == found.Form && known.Place == found.Place && known.Where == found.Where) {
            ++known.Lines;
            known.ZonedLines += found.ZonedLines;
            Choose();
            return;
        }
    }
    if (fCandidateCount < kMaxCandidates) {
        fCandidates[fCandidateCount++] = found;
        Choose();
    }
}

void TTimeForm::Choose() noexcept {
    // The candidates by lines, most first; on a tie the first met.
    std::array<const TCandidate*, kMaxCandidates> ranked{};
    for (std::size_t i = 0; i < fCandidateCount; ++i) {
        std::size_t at = i;
        while (at > 0 && ranked[at - 1]->Lines < fCandidates[i].Lines) {
            ranked[at] = ranked[at - 1];
            --at;
        }
        ranked[at] = &fCandidates[i];
    }
    fFormCount = 0;
    if (fCandidateCount == 0) {
        return;
    }
    const TCandidate& best = *ranked[0];
    fZoned = best.ZonedLines * 2 > best.Lines;
    for (std::size_t i = 0; i < fCandidateCount && fFormCount < kMaxForms; ++i) {
        const TCandidate& c = *ranked[i];
        // Times of day alone and dated times do not mix: the days of the
        // one are counted, the others say theirs.
        const bool alike = (c.Form == ETimeForm::TimeOfDay) == (best.Form == ETimeForm::TimeOfDay);
        if (i == 0 || (alike && c.Lines * 8 >= best.Lines)) {
            fForms[fFormCount++] = c;
        }
    }
}

std::optional<TLogTime> TTimeForm::TimeOf(std::string_view Line) const noexcept {
    const std::string_view line = Head(Line);
    for (std::size_t i = 0; i < fFormCount; ++i) {
        const TCandidate& form = fForms[i];
        if (const std::optional<std::size_t> at = PlaceOf(line, form.Place, form.Where)) {
            if (const std::optional<TLogTime> time = ReadForm(line, *at, form.Form, fYear)) {
                return time;
            }
        }
    }
    return std::nullopt;
}

std::optional<TLogTime> TTimeForm::TimeOf(std::string_view Line, std::size_t& Hint) const noexcept {
    const std::string_view line = Head(Line);
    const auto read = [&](std::size_t Index) -> std::optional<TLogTime> {
        const TCandidate& form = fForms[Index];
        if (const std::optional<std::size_t> at = PlaceOf(line, form.Place, form.Where)) {
            return ReadForm(line, *at, form.Form, fYear);
        }
        return std::nullopt;
    };
    if (Hint < fFormCount) {
        if (const std::optional<TLogTime> time = read(Hint)) {
            return time;
        }
    }
    for (std::size_t i = 0; i < fFormCount; ++i) {
        if (i == Hint) {
            continue;
        }
        if (const std::optional<TLogTime> time = read(i)) {
            Hint = i;
            return time;
        }
    }
    return std::nullopt;
}

TTimeMemo::~TTimeMemo() {
    SecureWipe(fHeads.data(), sizeof fHeads);
}

std::optional<TLogTime> TTimeForm::ReadThrough(std::string_view Line, std::size_t Index,
                                               TTimeMemo& Memo) const noexcept {
    const TCandidate& form = fForms[Index];
    // Most logs' timestamps open their lines.
    const std::optional<std::size_t> at = form.Place == ETimePlace::Start
                                              ? std::optional<std::size_t>(0)
                                              : PlaceOf(Line, form.Place, form.Where);
    if (!at) {
        return std::nullopt;
    }
    TTimeMemo::THead& head = Memo.fHeads[Index % Memo.fHeads.size()];
    TStamp stamp;
    // The head says the same wherever it stands: it is read from its bytes
    // alone (and the year assumed).
    if (head.Form == form.Form && head.Year == fYear && Line.size() - *at >= head.Size &&
        std::memcmp(Line.data() + *at, head.Bytes.data(), head.Size) == 0) {
        stamp.Year = head.StampYear;
        stamp.Month = head.Month;
        stamp.Day = head.Day;
        stamp.Hour = head.Hour;
        stamp.Minute = head.Minute;
        stamp.Second = head.Second;
        stamp.HasSeconds = true;
        stamp.UnixSeconds = head.UnixSeconds;
        stamp.HasZone = form.Form == ETimeForm::UnixSeconds || form.Form == ETimeForm::UnixMillis;
        TReader in(Line, *at + head.Size);
        return ReadTail(in, stamp, form.Form, &head.Seconds);
    }
    TReader in(Line, *at);
    stamp.Year = fYear;
    if (!ReadHead(in, stamp, form.Form)) {
        return std::nullopt;
    }
    // A head without seconds was told by the bytes after it (no ":ss"): it is
    // not kept.
    if (stamp.HasSeconds && in.At() - *at <= head.Bytes.size()) {
        head.Form = form.Form;
        head.Year = fYear;
        head.Size = in.At() - *at;
        std::memcpy(head.Bytes.data(), Line.data() + *at, head.Size);
        head.StampYear = stamp.Year;
        head.Month = stamp.Month;
        head.Day = stamp.Day;
        head.Hour = stamp.Hour;
        head.Minute = stamp.Minute;
        head.Second = stamp.Second;
        head.UnixSeconds = stamp.UnixSeconds;
        head.Seconds = ValidSeconds(stamp, form.Form);
        return ReadTail(in, stamp, form.Form, &head.Seconds);
    }
    return ReadTail(in, stamp, form.Form);
}

std::optional<TLogTime> TTimeForm::TimeOf(std::string_view Line, TTimeMemo& Memo) const noexcept {
    const std::string_view line = Head(Line);
    for (std::size_t i = 0; i < fFormCount; ++i) {
        if (const std::optional<TLogTime> time = ReadThrough(line, i, Memo)) {
            return time;
        }
    }
    return std::nullopt;
}

std::optional<TLogTime> TTimeForm::TimeOf(std::string_view Line, std::size_t& Hint,
                                          TTimeMemo& Memo) const noexcept {
    const std::string_view line = Head(Line);
    if (Hint < fFormCount) {
        if (const std::optional<TLogTime> time = ReadThrough(line, Hint, Memo)) {
            return time;
        }
    }
    for (std::size_t i = 0; i < fFormCount; ++i) {
        if (i == Hint) {
            continue;
        }
        if (const std::optional<TLogTime> time = ReadThrough(line, i, Memo)) {
            Hint = i;
            return time;
        }
    }
    return std::nullopt;
}

TLogTime TDayCounter::Next(TLogTime TimeOfDay) noexcept {
    if (fAny && TimeOfDay.Micros < fLast - fThreshold) {
        ++fDays;
    }
    fAny = true;
    fLast = TimeOfDay.Micros;
    return TLogTime{TimeOfDay.Micros + fDays * kMicrosPerDay, TimeOfDay.Zoned};
}

std::int64_t TTimeQuery::SpanMicros() const noexcept {
    switch (Precision) {
    case ETimePrecision::Day:
        return kMicrosPerDay;
    case ETimePrecision::Minute:
        return 60 * kMicrosPerSecond;
    case ETimePrecision::Second:
        return kMicrosPerSecond;
    case ETimePrecision::Fraction:
        break;
    }
    std::int64_t span = kMicrosPerSecond;
    for (int i = 0; i < FractionDigits && span > 1; ++i) {
        span /= 10;
    }
    return span;
}

std::optional<TTimeQuery> ParseTimeQuery(std::string_view Text) noexcept {
    while (!Text.empty() && Text.front() == ' ') {
        Text.remove_prefix(1);
    }
    while (!Text.empty() && Text.back() == ' ') {
        Text.remove_suffix(1);
    }
    TReader in(Text, 0);
    TStamp stamp;
    TTimeQuery query;
    if (in.Peek(4) == '-') {
        unsigned year = 0;
        if (!in.Digits(4, year) || !in.Take('-') || !in.Digits(2, stamp.Month) || !in.Take('-') ||
            !in.Digits(2, stamp.Day)) {
            return std::nullopt;
        }
        stamp.Year = static_cast<int>(year);
        query.HasDate = true;
        if (!ValidDate(stamp)) {
            return std::nullopt;
        }
        if (in.AtEnd()) {
            query.Precision = ETimePrecision::Day;
            query.Value = ToLogTime(stamp, true);
            return query;
        }
        if (!in.Take('T') && !in.Take('t') && !in.Take(' ')) {
            return std::nullopt;
        }
    }
    if (!ReadClock(in, stamp, true, false) || !ValidClock(stamp)) {
        return std::nullopt;
    }
    ReadZone(in, stamp, true);
    if (!in.AtEnd() || (stamp.HasZone && !query.HasDate)) {
        return std::nullopt;
    }
    query.Precision = !stamp.HasSeconds           ? ETimePrecision::Minute
                      : stamp.FractionDigits == 0 ? ETimePrecision::Second
                                                  : ETimePrecision::Fraction;
    query.FractionDigits = stamp.FractionDigits;
    query.Value = ToLogTime(stamp, query.HasDate);
    return query;
}

TTimeQuery OnLogDay(const TTimeQuery& Query, TLogTime LogFirst) noexcept {
    if (Query.HasDate) {
        return Query;
    }
    const std::int64_t first = LogFirst.Micros;
    const std::int64_t day =
        (first >= 0 ? first / kMicrosPerDay : -((-first + kMicrosPerDay - 1) / kMicrosPerDay));
    TTimeQuery onDay = Query;
    onDay.Value.Micros = day * kMicrosPerDay + Query.Value.Micros;
    // A time the log's first day has passed when the log starts: the next day.
    if (onDay.LastMicros() < first) {
        onDay.Value.Micros += kMicrosPerDay;
    }
    onDay.HasDate = true;
    return onDay;
}

} // namespace vortelle
