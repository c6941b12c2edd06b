#include "logcore/LogTextCheck.h"

#include "logcore/LogDocument.h"
#include "logcore/TextCheck.h"

namespace vortelle {

bool LogLooksLikeText(const TLogDocument& Document) {
    TTextJudge judge;
    for (const TSamplePlace& place : TextSamplePlaces(Document.Size())) {
        // Each piece is wiped as soon as it is judged.
        const TPlainBytes plain = Document.ReadPlain(place.Offset, place.Offset + place.Length);
        judge.Add(plain.Bytes());
    }
    return judge.LooksLikeText();
}

} // namespace vortelle
