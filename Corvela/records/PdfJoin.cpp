/*
 * Joins PDFs by copying their objects as text instead of building a full PDF model. Each input is
 * first split, through its cross-reference table, into views of its objects; old object numbers
 * are then mapped to new ones, and the objects are written out with their references changed to
 * match. The views point into the caller's byte arrays, which must stay unchanged until the result
 * is complete. Numbering has to be finished for all parts before writing starts, because the first
 * part's page tree is written early and lists the pages of every part. Input that does not fit the
 * expected layout ends the join with empty bytes.
 */
#include "records/PdfJoin.h"

#include <QByteArrayView>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

namespace corvela {

namespace {

// NUL counts as white space here, as it does in PDF syntax.
bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// White space is included, so this one test tells whether a token can start after a character or
// end before it.
bool isDelimiter(char c) {
    return isSpace(c) || c == '/' || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' ||
           c == ')' || c == '{' || c == '}' || c == '%';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One indirect object of a file: its number and the text between "N 0 obj" and "endobj".
struct Object {
    int number = 0;
    QByteArrayView body;
};

// The views refer to the parsed bytes and own nothing. Objects stand in file order, not number
// order, and each object number is below size, so a table of size entries can be indexed by it.
struct Part {
    QByteArrayView header; // "%PDF-1.4" and the binary comment, before the first object
    std::vector<Object> objects;
    int size = 0; // the cross-reference table's /Size
    int root = 0;
    int info = 0;
    int pages = 0;
    QByteArrayView id; // the trailer's "/ID [ … ]"
};

// The dictionary of an object: its text before a stream's data.
QByteArrayView dictionaryOf(QByteArrayView body) {
    // The word "stream" may also occur inside a name or string, so only one that follows ">>",
    // with or without white space between, ends the dictionary. Without such a match the object
    // has no stream and its whole body is returned.
    for (qsizetype at = body.indexOf("stream"); at >= 0; at = body.indexOf("stream", at + 1)) {
        qsizetype before = at;
        while (before > 0 && isSpace(body[before - 1])) {
            --before;
        }
        if (before >= 2 && body.sliced(before - 2, 2) == ">>") {
            return body.first(at);
        }
    }
    return body;
}

// Reads a non-negative decimal number after optional white space and moves `at` just past it. A
// missing, negative or overflowing number gives nothing, and `at` then stays where the white space
// ended.
std::optional<int> numberAt(QByteArrayView text, qsizetype& at) {
    while (at < text.size() && isSpace(text[at])) {
        ++at;
    }
    int value = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc() || value < 0) {
        return std::nullopt;
    }
    at = end - text.data();
    return value;
}

// The object number of the reference "N 0 R" after `key` in a dictionary.
std::optional<int> referenceAfter(QByteArrayView dictionary, QByteArrayView key) {
    qsizetype at = dictionary.indexOf(key);
    if (at < 0) {
        return std::nullopt;
    }
    at += key.size();
    auto number = numberAt(dictionary, at);
    auto generation = numberAt(dictionary, at);
    while (at < dictionary.size() && isSpace(dictionary[at])) {
        ++at;
    }
    // Failures of both reads are checked together here; the bounds test comes first so that a
    // dictionary ending after the generation is not read past its end.
    if (!number || !generation || at >= dictionary.size() || dictionary[at] != 'R') {
        return std::nullopt;
    }
    return number;
}

// Calls `found(start, end, number)` for each reference "N G R" outside strings.
template <typename Found> void forEachReference(QByteArrayView text, Found found) {
    qsizetype at = 0;
    const qsizetype size = text.size();
    while (at < size) {
        const char c = text[at];
        // Text in a literal string may look like "4 0 R" and must not be renumbered. Depth goes to
        // 1 at the opening bracket and the string ends when it returns to 0; a backslash skips the
        // character after it, so an escaped bracket does not count.
        if (c == '(') { // a literal string, with nested brackets and escapes
            int depth = 0;
            for (; at < size; ++at) {
                if (text[at] == '\\') {
                    ++at;
                } else if (text[at] == '(') {
                    ++depth;
                } else if (text[at] == ')' && --depth == 0) {
                    break;
                }
            }
            ++at;
            continue;
        }
        // A digit starts a number only at the beginning of a token: the 4 in "/F4 12 0 R" follows
        // a letter and is passed over, while 12 is taken.
        if (!isDigit(c) || (at > 0 && !isDelimiter(text[at - 1]))) {
            ++at;
            continue;
        }
        const qsizetype start = at;
        qsizetype scan = at;
        auto number = numberAt(text, scan);
        const qsizetype numberEnd = scan;
        if (scan < size && isSpace(text[scan])) {
            auto generation = numberAt(text, scan);
            while (scan < size && isSpace(text[scan])) {
                ++scan;
            }
            if (number && generation && scan < size && text[scan] == 'R' &&
                (scan + 1 == size || isDelimiter(text[scan + 1]))) {
                // The range given to the callback covers the object number alone, so a caller can
                // replace it and keep the generation and "R" as they are.
                found(start, numberEnd, *number);
                at = scan + 1;
                continue;
            }
        }
        // Going on after the first number, not the second, lets the second begin a reference: in
        // "1 4 0 R" the try at 1 fails, then 4 0 R is found. If the number overflowed, numberEnd
        // equals start, and start + 1 keeps the loop moving.
        at = std::max(numberEnd, start + 1);
    }
}

// Reads one file from its end: startxref leads to the table, the table to the objects, the trailer
// to the catalog, and the catalog to the page tree. Any departure from the expected layout gives
// nothing.
std::optional<Part> parse(QByteArrayView pdf) {
    Part part;
    // The last occurrence is wanted, since the same word could appear earlier within stream data.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0) {
        return std::nullopt;
    }
    qsizetype at = startxref + 9;
    auto xref = numberAt(pdf, at);
    // The offset is read as an int, so a table that starts beyond the int range is refused too.
    if (!xref || *xref >= pdf.size() || !pdf.sliced(*xref).startsWith("xref")) {
        return std::nullopt;
    }
    at = *xref + 4;
    auto first = numberAt(pdf, at);
    auto count = numberAt(pdf, at);
    // Only a table whose first section starts at object 0 is accepted, so an entry's position is
    // its object number.
    if (!first || *first != 0 || !count || *count < 1) {
        return std::nullopt;
    }
    while (at < pdf.size() && isSpace(pdf[at])) {
        ++at;
    }
    // Each entry is 20 bytes: a 10-digit offset, a 5-digit generation, "n" or "f", an end.
    constexpr qsizetype entry = 20;
    if (at + *count * entry > pdf.size()) {
        return std::nullopt;
    }
    std::vector<std::pair<qsizetype, int>> offsets;
    for (int number = 1; number < *count; ++number) {
        QByteArrayView line = pdf.sliced(at + number * entry, entry);
        // Byte 17 holds the type: ten offset digits, a space, five generation digits and another
        // space come before it. Free entries have no object to copy.
        if (line[17] != 'n') {
            continue;
        }
        qsizetype offset = 0;
        if (std::from_chars(line.data(), line.data() + 10, offset).ec != std::errc() ||
            offset >= *xref) {
            return std::nullopt;
        }
        offsets.emplace_back(offset, number);
    }
    const QByteArrayView trailer = pdf.sliced(at + *count * entry, startxref - at - *count * entry);
    auto root = referenceAfter(trailer, "/Root");
    auto info = referenceAfter(trailer, "/Info");
    const qsizetype id = trailer.indexOf("/ID");
    const qsizetype idEnd = id < 0 ? -1 : trailer.indexOf(']', id);
    if (offsets.empty() || !root || !info || idEnd < 0) {
        return std::nullopt;
    }
    part.size = *count;
    part.root = *root;
    part.info = *info;
    part.id = trailer.sliced(id, idEnd + 1 - id);

    // Entries are in number order, but an object's end is found from the start of the one after it
    // in the file, so they are sorted by offset. What precedes the lowest offset is the header.
    std::ranges::sort(offsets);
    part.header = pdf.first(offsets.front().first);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const auto [offset, number] = offsets[i];
        const qsizetype end = i + 1 < offsets.size() ? offsets[i + 1].first : *xref;
        QByteArrayView text = pdf.sliced(offset, end - offset);
        const QByteArray head = QByteArray::number(number) + " 0 obj";
        // Searching from the end keeps an "endobj" that happens to occur in stream data from
        // cutting the object short.
        const qsizetype close = text.lastIndexOf("endobj");
        if (!text.startsWith(head) || close < 0) {
            return std::nullopt;
        }
        part.objects.push_back({number, text.sliced(head.size(), close - head.size())});
    }
    // join looks the catalog up again and uses it without a check, so a part without one must be
    // refused here.
    auto catalog = std::ranges::find(part.objects, part.root, &Object::number);
    if (catalog == part.objects.end()) {
        return std::nullopt;
    }
    auto pages = referenceAfter(dictionaryOf(catalog->body), "/Pages");
    if (!pages) {
        return std::nullopt;
    }
    part.pages = *pages;
    return part;
}

// The page references of a /Pages dictionary's /Kids, in order.
std::optional<std::vector<int>> kidsOf(QByteArrayView pagesBody) {
    QByteArrayView dictionary = dictionaryOf(pagesBody);
    const qsizetype kids = dictionary.indexOf("/Kids");
    const qsizetype open = kids < 0 ? -1 : dictionary.indexOf('[', kids);
    const qsizetype close = open < 0 ? -1 : dictionary.indexOf(']', open);
    if (close < 0) {
        return std::nullopt;
    }
    std::vector<int> out;
    forEachReference(dictionary.sliced(open, close - open),
                     [&](qsizetype, qsizetype, int number) { out.push_back(number); });
    return out;
}

// Six capital letters naming a font subset after its descriptor's object number.
QByteArray subsetTag(int number) {
    // The number is written in base 26 with A as zero, filled from the right: 27 gives "AAAABB".
    // Tags differ for all numbers below 26 to the sixth power.
    QByteArray tag(6, 'A');
    for (int i = 5; i >= 0 && number > 0; --i, number /= 26) {
        tag[i] = static_cast<char>('A' + number % 26);
    }
    return tag;
}

} // namespace

QByteArray PdfJoin::join(const std::vector<QByteArray>& parts) {
    // A single file is returned as it is, without being parsed, so its layout does not matter
    // here.
    if (parts.size() == 1) {
        return parts.front();
    }
    std::vector<Part> parsed;
    for (const auto& bytes : parts) {
        auto part = parse(bytes);
        if (!part) {
            return {};
        }
        parsed.push_back(std::move(*part));
    }
    if (parsed.empty()) {
        return {};
    }

    // The first part keeps its numbers; each later part's objects follow, in number order,
    // without the catalog, its pages and metadata and the document information they share.
    std::vector<std::vector<int>> renumbered(parsed.size());
    // The first part's size is one above its highest number, so it is the first number free for
    // later parts.
    int next = parsed.front().size;
    for (std::size_t p = 0; p < parsed.size(); ++p) {
        Part& part = parsed[p];
        auto& map = renumbered[p];
        // Maps old numbers to new ones; -1 marks an object that is free or left out.
        map.assign(part.size, -1);
        std::vector<bool> dropped(part.size, false);
        if (p > 0) {
            auto catalog = std::ranges::find(part.objects, part.root, &Object::number);
            forEachReference(dictionaryOf(catalog->body), [&](qsizetype, qsizetype, int number) {
                if (number < part.size) {
                    dropped[number] = true;
                }
            });
            // The trailer, not the catalog, names the catalog itself and the document information,
            // so they are added to what the catalog refers to.
            for (int number : {part.root, part.info, part.pages}) {
                if (number >= part.size) {
                    return {};
                }
                dropped[number] = true;
            }
        }
        std::vector<int> numbers;
        for (const auto& object : part.objects) {
            numbers.push_back(object.number);
        }
        // Objects come in file order, so the numbers are sorted first. If the first part's size is
        // 20 and objects 1 to 3 of the second are dropped, its object 4 becomes 20 and its object
        // 5 becomes 21.
        std::ranges::sort(numbers);
        for (int number : numbers) {
            if (!dropped[number]) {
                map[number] = p == 0 ? number : next++;
            }
        }
        // References to a later part's page tree, such as its pages' parent links, must lead to
        // the one tree that is kept. This has to follow the loop above, which leaves -1 for a
        // dropped tree.
        map[part.pages] = parsed.front().pages;
    }

    std::vector<int> kids;
    for (std::size_t p = 0; p < parsed.size(); ++p) {
        auto pages = std::ranges::find(parsed[p].objects, parsed[p].pages, &Object::number);
        auto own = pages == parsed[p].objects.end() ? std::nullopt : kidsOf(pages->body);
        if (!own) {
            return {};
        }
        for (int kid : *own) {
            // A page that was dropped or never existed has no new number, and listing it would
            // leave a dangling reference.
            if (kid >= parsed[p].size || renumbered[p][kid] < 0) {
                return {};
            }
            kids.push_back(renumbered[p][kid]);
        }
    }

    QByteArray out;
    qsizetype total = 0;
    for (const auto& bytes : parts) {
        total += bytes.size();
    }
    out.reserve(total + 64 * qsizetype(kids.size()) + 1024);
    out += parsed.front().header;
    // Filled in as objects are written; a number still at -1 at the end becomes a free table
    // entry.
    std::vector<qsizetype> offsets(next, -1);
    for (std::size_t p = 0; p < parsed.size(); ++p) {
        const Part& part = parsed[p];
        const auto& map = renumbered[p];
        for (const auto& object : part.objects) {
            const int number = map[object.number];
            // A later part's page tree maps to the first part's number, not to -1, so it needs its
            // own test; otherwise that number would be written twice.
            if (number < 0 || (p > 0 && object.number == part.pages)) {
                continue;
            }
            offsets[number] = out.size();
            out += QByteArray::number(number) + " 0 obj";
            // The first part's page tree gets the pages of all parts and their total; the rest of
            // it is copied, as its references keep their numbers.
            if (p == 0 && object.number == part.pages) {
                QByteArrayView dictionary = dictionaryOf(object.body);
                const qsizetype open = dictionary.indexOf('[', dictionary.indexOf("/Kids"));
                const qsizetype close = dictionary.indexOf(']', open);
                const qsizetype count = dictionary.indexOf("/Count");
                qsizetype countEnd = count + 6;
                // The copying below takes the text in order, so /Count must come after the list's
                // closing bracket; this also catches a missing /Count, where the index is -1.
                // numberAt moves countEnd past the old total.
                if (count < close || !numberAt(dictionary, countEnd)) {
                    return {};
                }
                out += dictionary.first(open + 1);
                out += '\n';
                for (int kid : kids) {
                    out += QByteArray::number(kid) + " 0 R\n";
                }
                out += dictionary.sliced(close, count + 6 - close);
                out += ' ' + QByteArray::number(kids.size());
                out += dictionary.sliced(countEnd);
                out += object.body.sliced(dictionary.size());
                out += "endobj\n";
                continue;
            }
            // Only the dictionary is searched for references. Stream data is copied byte for byte,
            // because binary content may resemble a reference and its length must not change.
            QByteArrayView dictionary = dictionaryOf(object.body);
            QByteArray rewritten;
            rewritten.reserve(dictionary.size() + 16);
            qsizetype copied = 0;
            bool broken = false;
            forEachReference(dictionary, [&](qsizetype start, qsizetype end, int old) {
                const int target = old < part.size ? map[old] : -1;
                if (target < 0) {
                    // The callback cannot leave join itself, so it notes a reference without a
                    // target and the whole join is given up afterwards.
                    broken = true;
                    return;
                }
                rewritten += dictionary.sliced(copied, start - copied);
                rewritten += QByteArray::number(target);
                copied = end;
            });
            if (broken) {
                return {};
            }
            rewritten += dictionary.sliced(copied);
            const qsizetype name = rewritten.indexOf("/FontName /");
            // The key with its space and slash takes 11 characters and the tag 6, which puts the
            // plus sign of a subset name at offset 17. The new tag comes from the object's new
            // number, so no two descriptors share one.
            if (name >= 0 && rewritten.size() > name + 17 && rewritten[name + 17] == '+') {
                rewritten.replace(name + 11, 6, subsetTag(number));
            }
            out += rewritten;
            out += object.body.sliced(dictionary.size());
            out += "endobj\n";
        }
    }

    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(next) + "\n0000000000 65535 f \n";
    char entry[32];
    // Every number gets an entry of exactly 20 bytes, gaps included, since readers find an entry
    // by its position.
    for (int number = 1; number < next; ++number) {
        if (offsets[number] < 0) {
            out += "0000000000 65535 f \n";
            continue;
        }
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                      static_cast<long long>(offsets[number]));
        out += entry;
    }
    const Part& first = parsed.front();
    // The first part's numbers are unchanged, so its catalog and document information can be named
    // as they were; only the size and table offset are new.
    out += "trailer\n<<\n/Size " + QByteArray::number(next) + "\n/Info " +
           QByteArray::number(first.info) + " 0 R\n/Root " + QByteArray::number(first.root) +
           " 0 R\n";
    out += first.id;
    out += "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace corvela
