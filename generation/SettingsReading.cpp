/*
 * Turns the raw bytes of a settings file into a SettingsReading: the record of settings in
 * `handed`, what was found under each key, the [Spyr] scale, and notes on what could not be read.
 * The bytes are decoded once, and keys and scale are both taken from that text with the caller's
 * separator. Generate may call this several times on the same bytes with different separators, so
 * the result depends on the arguments alone.
 */
#include "generation/SettingsReading.h"

#include "generation/ReadScale.h"
#include "generation/SpyrSection.h"
#include "platform/HostFiles.h"
#include "settings/RegLoad.h"
#include "settings/SetupSection.h"
#include "settings/SetupText.h"

namespace spyr_generation {
namespace {

using spyr_mesh::FindingCode;
using spyr_mesh::MakeFinding;

// At most `limit` bytes of UTF-8 `text`, cut where a character begins; "…"
// marks a cut.
std::string Shortened(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // The text is longer than `limit`, so text[end] exists. Bytes of the form 10xxxxxx continue a
    // character, and the cut moves back over them: "abcé" is 5 bytes, and with a limit of 4 the
    // cut falls on the second byte of "é", moves to 3 and gives "abc…". The mark comes on top of
    // the limit.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "\xE2\x80\xA6";
}

}  // namespace

const char* EncodingName(spyr::IniEncoding e) {
    switch (e) {
        case spyr::IniEncoding::Utf8: return "UTF-8";
        case spyr::IniEncoding::Utf8WithMark: return "UTF-8 with byte-order mark";
        case spyr::IniEncoding::Utf16Le: return "UTF-16LE";
        case spyr::IniEncoding::Utf16Be: return "UTF-16BE";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

const char* EncodingCode(spyr::IniEncoding e) {
    switch (e) {
        case spyr::IniEncoding::Utf8: return "utf-8";
        case spyr::IniEncoding::Utf8WithMark: return "utf-8-bom";
        case spyr::IniEncoding::Utf16Le: return "utf-16le";
        case spyr::IniEncoding::Utf16Be: return "utf-16be";
    }
    return "";
}

bool IsDirectory(const char* path) { return spyr::host_files::IsDirectory(path); }

SettingsReading ReadSettingsBytes(std::string_view raw, bool missing, bool directory, std::string_view separator) {
    SettingsReading r;
    r.missing = missing;
    r.directory = directory;
    r.size = raw.size();
    std::string transcoded;
    const std::string_view text = spyr::DecodeIniText(raw, transcoded);
    spyr::SetupValues values;
    spyr::ReadSetupValues(text, values);
    spyr::SetDefaultSettings(r.handed);
    spyr::ApplySettings(values, separator, r.handed);
    // A separator that is neither "." nor "," is compared with "," alone.
    const std::string_view other = separator == "," ? "." : ",";
    r.encoding = spyr::DetectIniEncoding(raw);
    // Text that is not valid in its encoding reads as empty: an empty
    // decoding of more than the byte-order mark.
    r.invalidText = text.empty() && raw.size() > spyr::IniMarkLength(r.encoding);

    // Stays false when no known key turns up, which later becomes the NoSetupKeys note.
    bool anyFound = false;
    for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
        KeyReading& key = r.keys[k];
        key.value = spyr::kSetupKeys[k].defaultValue;
        if (!values.found[k]) continue;
        anyFound = true;
        key.found = true;
        const auto id = static_cast<spyr::SetupKey>(k);
        double ignored = 0;
        key.readable = spyr::ReadKeyValue(id, values.text[k], separator, key.value);
        // Tried only after the caller's separator has failed. The number goes to `ignored`,
        // because the flag is just a hint for the note and must not change the value reported.
        key.otherSeparator = !key.readable && spyr::ReadKeyValue(id, values.text[k], other, ignored);
        // Shortened only for showing; the reads above had the whole text.
        key.text = Shortened(values.text[k], kShownText);
    }

    std::string_view scaleText;
    if (FindSpyrScale(text, scaleText)) {
        ScaleReading& scale = r.scale;
        scale.found = true;
        // On failure ReadScale leaves scale.value untouched, so `readable` has to be checked
        // before the value is used, as Generate does.
        scale.readable = ReadScale(scaleText, separator, scale.value);
        double ignored = 0;
        scale.otherSeparator = !scale.readable && ReadScale(scaleText, other, ignored);
        scale.text = Shortened(scaleText, kShownText);
    }

    // Generate sets `directory` only together with `missing`, so the directory has to be tested
    // first or it would be reported as no file.
    if (directory) {
        r.notes.push_back(MakeFinding(FindingCode::Directory));
    } else if (missing) {
        r.notes.push_back(MakeFinding(FindingCode::NoFile));
    } else if (raw.empty()) {
        r.notes.push_back(MakeFinding(FindingCode::Empty));
    }
    if (r.invalidText) {
        spyr_mesh::Finding f = MakeFinding(FindingCode::InvalidText);
        f.text = EncodingName(r.encoding);
        r.notes.push_back(std::move(f));
    }
    // Empty and invalid texts have no keys either, but their own notes already say why.
    if (!raw.empty() && !r.invalidText && !anyFound) r.notes.push_back(MakeFinding(FindingCode::NoSetupKeys));
    // A second pass over the keys, so that notes on the whole file come before those on single
    // values, which follow in key order.
    for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
        const KeyReading& key = r.keys[k];
        if (!key.found || key.readable) continue;
        // Carries the key's default and then 1 or 0 for whether the other separator would have
        // read the value.
        spyr_mesh::Finding f =
            MakeFinding(FindingCode::UnreadableValue,
                        {static_cast<double>(spyr::kSetupKeys[k].defaultValue), key.otherSeparator ? 1.0 : 0.0});
        f.key = k;
        f.text = key.text;
        r.notes.push_back(std::move(f));
    }
    if (r.scale.found && !r.scale.readable) {
        spyr_mesh::Finding f = MakeFinding(FindingCode::UnreadableScale, {r.scale.otherSeparator ? 1.0 : 0.0});
        f.text = r.scale.text;
        r.notes.push_back(std::move(f));
    }
    return r;
}

}  // namespace spyr_generation
