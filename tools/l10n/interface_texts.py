#!/usr/bin/env python3
"""Finds the interface texts the application hands to L10n and the translations table's gaps.

The texts are the English sides of the bilingual literals ("中文 / English", split as L10n::text
splits them), the English format strings given to L10n::pair, and the short keys of the
built-in key table ("t:" rows). The check fails naming every text that lacks a row in one of
the table's languages.

Usage: interface_texts.py SOURCE_DIR            check the table, exit 1 on any gap
       interface_texts.py SOURCE_DIR --list     print every text found, one JSON string a line
"""
import json
import pathlib
import re
import sys

LANGUAGES = ("ja", "ko", "de", "fr", "ru", "es")
# Bilingual literals written into files as they stand, never shown through L10n.
NOT_SHOWN = {
    "recovered after an interruption）",  # the source line of a recovered record
}
DIGITS = re.compile(r"[0-9]+")
PLACEHOLDER = re.compile(r"%[0-9]+(?![0-9$])")
# Unicode white space that L10n's trim removes (line breaks stay).
SPACES = " \t\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u202f\u205f\u3000"


def is_cjk(text):
    return any(0x3040 <= ord(c) <= 0x30FF or 0x4E00 <= ord(c) <= 0x9FFF for c in text)


def right_of(text, slash):
    right = text[slash + 1:].strip(SPACES)
    if right.endswith(":") and text[slash + 1:].lstrip(SPACES).startswith(right + " "):
        right += " "
    return right


def english_first(text):
    """The English part and the tail of a literal written English side first
    ("invalid file name / 文件名无效: x"), as L10n::text splits it; None for any other."""
    found, start = None, 0
    while True:
        slash = text.find("/ ", start)
        if slash < 0:
            break
        start = slash + 1
        left = text[:slash].strip(SPACES)
        if is_cjk(left):
            break
        right = right_of(text, slash)
        cut = right.find(": ")
        if left and is_cjk(right if cut < 0 else right[:cut]):
            found = left, (None if cut < 0 else right[cut + 2:])
    return found


def english_side(text):
    """The English part and the tail of a bilingual literal, as L10n::text splits it."""
    first = english_first(text)
    if first is not None:
        return first
    start = 0
    while True:
        slash = text.find("/", start)
        if slash < 0:
            return None
        start = slash + 1
        if text[slash + 1:slash + 2] != " ":
            continue
        left = text[:slash].strip(SPACES)
        right = text[slash + 1:].strip(SPACES)
        if not left or not is_cjk(left) or not right:
            continue
        cut = right.find(": ")
        english, tail = (right, None) if cut < 0 else (right[:cut], right[cut + 2:])
        if not english or is_cjk(english):
            continue
        return english, tail


# --- C++ ---------------------------------------------------------------------------------

CPP_TOKEN = re.compile(
    r"""//[^\n]*|/\*.*?\*/"""                       # comments
    r"""|(?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\((?P<rawbody>.*?)\)(?P=delim)")"""
    r"""|(?P<str>(?:u8|u|U|L)?"(?P<body>(?:[^"\\\n]|\\.)*)")"""
    r"""|'(?:[^'\\\n]|\\.)*'"""                     # character literals
    r"""|(?P<ident>[A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_][A-Za-z0-9_]*)*)"""
    r"""|(?P<punct>[(),;{}\[\]?:+])""",
    re.S)

ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0", "r": "\r"}


def unescape(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            n = body[i + 1]
            if n in "uU":
                width = 4 if n == "u" else 8
                out.append(chr(int(body[i + 2:i + 2 + width], 16)))
                i += 2 + width
                continue
            if n == "x":
                m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            out.append(ESCAPES.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def cpp_tokens(source):
    """(kind, value) tokens: adjacent string literals joined into one ("str", text)."""
    tokens = []
    for m in CPP_TOKEN.finditer(source):
        if m.group("raw") is not None:
            value = m.group("rawbody")
        elif m.group("str") is not None:
            value = unescape(m.group("body"))
        elif m.group("ident") is not None:
            tokens.append(("ident", m.group("ident")))
            continue
        elif m.group("punct") is not None:
            tokens.append(("punct", m.group("punct")))
            continue
        else:
            continue
        if tokens and tokens[-1][0] == "str":
            tokens[-1] = ("str", tokens[-1][1] + value)
        else:
            tokens.append(("str", value))
    return tokens


STRING_WRAPPERS = {"QStringLiteral", "QString", "QString::fromUtf8", "QLatin1String",
                   "QStringView", "u8", "QByteArrayLiteral", "QLatin1StringView"}


def literal_of(argument):
    """The text of an argument that is one literal, maybe wrapped; None otherwise."""
    tokens = [t for t in argument if t != ("punct", "(") and t != ("punct", ")")]
    while tokens and tokens[0][0] == "ident" and tokens[0][1] in STRING_WRAPPERS:
        tokens = tokens[1:]
    if len(tokens) == 1 and tokens[0][0] == "str":
        return tokens[0][1]
    return None


def unwrapped(tokens):
    """The tokens with each wrapped literal, such as QStringLiteral("..."), as the literal."""
    out, i = [], 0
    while i < len(tokens):
        if (tokens[i][0] == "ident" and tokens[i][1] in STRING_WRAPPERS and i + 3 < len(tokens)
                and tokens[i + 1] == ("punct", "(") and tokens[i + 2][0] == "str"
                and tokens[i + 3] == ("punct", ")")):
            out.append(tokens[i + 2])
            i += 4
        else:
            out.append(tokens[i])
            i += 1
    return out


VALUE = "\u0001"  # stands for a value joined to literals at run time


def operand_end(tokens, j):
    """The end of the operand of "+" that starts at tokens[j]."""
    depth = 0
    while j < len(tokens):
        kind, value = tokens[j]
        if kind == "punct" and value in "([{":
            depth += 1
        elif kind == "punct" and value in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif kind == "punct" and value in ",;?:+" and depth == 0:
            break
        j += 1
    return j


def texts_of(tokens):
    """Each literal, and each chain of literals and values joined with "+" as one text in
    which VALUE stands for each value."""
    joined = set()  # literals already yielded as part of a chain
    for i, (kind, value) in enumerate(tokens):
        if kind != "str" or i in joined:
            continue
        parts = [value]
        if i > 0 and tokens[i - 1] == ("punct", "+"):
            parts.insert(0, VALUE)
        j = i + 1
        while j < len(tokens) and tokens[j] == ("punct", "+"):
            end = operand_end(tokens, j + 1)
            if end == j + 2 and tokens[j + 1][0] == "str":
                parts.append(tokens[j + 1][1])
                joined.add(j + 1)
            else:
                parts.append(VALUE)
            j = end
        yield "".join(parts)


def call_arguments(tokens, start):
    """The arguments (token lists) of the call whose "(" is at tokens[start]."""
    args, current, depth = [], [], 0
    for kind, value in tokens[start:]:
        if kind == "punct" and value in "([{":
            depth += 1
            if depth == 1:
                continue
        elif kind == "punct" and value in ")]}":
            depth -= 1
            if depth == 0:
                args.append(current)
                return args
        elif kind == "punct" and value == "," and depth == 1:
            args.append(current)
            current = []
            continue
        current.append((kind, value))
    return args


# --- the walk ----------------------------------------------------------------------------


class Texts:
    def __init__(self):
        self.rows = {}  # table row -> first place it was found
        self.runtime = {}  # texts completed at run time inside their English side

    def add(self, row, place):
        self.rows.setdefault(row, place)

    def add_bilingual(self, text, place):
        if "\n" in text:
            # Headings and lines of the record files and the models' prompts: bilingual
            # in the files as they stand, never worded through L10n.
            return False
        split = english_side(text)
        if split is None:
            return False
        english, tail = split
        if VALUE in english:
            # Worded with a value inside its English text, which no table row can match.
            self.runtime.setdefault(text.replace(VALUE, "…"), place)
            return True
        if tail and VALUE in tail:
            # A tail that is a value alone (an error text) is worded where it is made.
            if re.search("[A-Za-z]", tail.replace(VALUE, "")):
                self.runtime.setdefault(text.replace(VALUE, "…"), place)
            tail = None
        if tail is None and text.rstrip(SPACES).endswith(":") and text.endswith(" "):
            # The literal's tail is added where it is used ("saved to: " + name).
            english = english[:-1]
        # Numbers put in with QString::arg reach the table as a "#" template.
        self.add(PLACEHOLDER.sub("#", english), place)
        if tail and " " in tail.strip(SPACES) and re.search("[A-Za-z]", PLACEHOLDER.sub("", tail)):
            # A literal tail is worded through L10n::text again, or by its English text; a
            # tail of one word is a name or a path ("Source: Corvela").
            if not self.add_bilingual(tail, place):
                self.add(PLACEHOLDER.sub("#", tail), place)
        return True


def builtin_table(source):
    """The body of the built-in key table in L10n.cpp."""
    body = source[source.index("kBuiltinTexts{{"):]
    return body[:body.index("}};")]


def builtin_keys(source):
    """The keys of the built-in key table in L10n.cpp."""
    return sorted(set(re.findall(r'\{\s*u?"([a-z][a-z0-9_]*)"\s*,', builtin_table(source))))


def calls(tokens):
    """(name, arguments) of every call: the name is the identifier before "(", or None."""
    for i, token in enumerate(tokens):
        if token == ("punct", "("):
            name = tokens[i - 1][1] if i and tokens[i - 1][0] == "ident" else None
            yield name, call_arguments(tokens, i)


# What L10n::pair fills in: "%@", "%d", "%ld", "%lld", "%1$@" and the like.
PLACEHOLDER_SIGNS = re.compile(r"%(?:[0-9]+\$)?(?:@|l{0,2}d)")
# The calls that pick one of a Chinese and an English format string.
PAIRS = {"L10n::pair", "Wording::pair"}


def walk(top):
    texts = Texts()
    app = top / "Corvela"
    for path in sorted(app.rglob("*")):
        if path.suffix not in (".cpp", ".h", ".qml", ".js"):
            continue
        place = str(path.relative_to(top))
        source = path.read_text(encoding="utf-8")
        if path == app / "languages" / "L10n.cpp":
            # The built-in key table's texts are worded by their key ("t:" rows), not split.
            source = source.replace(builtin_table(source), "")
        tokens = cpp_tokens(source)
        for text in texts_of(unwrapped(tokens)):
            texts.add_bilingual(text, place)
        for name, args in calls(tokens):
            literals = [literal_of(argument) for argument in args]
            if name == "L10n::key" and literals and literals[0] is not None:
                texts.add("t:" + literals[0], place)
            # A Chinese format string followed by English ones, as L10n::pair and the
            # helpers that hand their arguments on to it take them (a helper may take a
            # singular and a plural English form).
            for i, chinese in enumerate(literals):
                if chinese is None or not is_cjk(chinese) or english_side(chinese):
                    continue
                for english in literals[i + 1:]:
                    if english is None or is_cjk(english) or not re.search("[A-Za-z]", english):
                        break
                    texts.add(english, place)
            if name in PAIRS and len(args) > 1 and literals[1] is not None:
                # A format of placeholders and signs alone ("%@ → %@") reads the same in
                # every language.
                if re.search("[A-Za-z]", PLACEHOLDER_SIGNS.sub("", literals[1])):
                    texts.add(literals[1], place)
            elif name in PAIRS and len(args) > 1:
                # A choice between English literals, such as a ternary.
                for kind, value in args[1]:
                    if kind == "str" and not is_cjk(value) and re.search("[A-Za-z]", value):
                        texts.add(value, place)
    l10n = (app / "languages" / "L10n.cpp").read_text(encoding="utf-8")
    for key in builtin_keys(l10n):
        texts.add("t:" + key, "Corvela/languages/L10n.cpp")
    return texts


def has_row(table, row):
    return row in table or (DIGITS.search(row) and DIGITS.sub("#", row) in table)


def main(argv):
    top = pathlib.Path(argv[1])
    texts = walk(top)
    if "--list" in argv:
        for row, place in texts.rows.items():
            print(json.dumps([row, place], ensure_ascii=False))
        return 0
    table = json.loads((top / "resources" / "translations.json").read_text(encoding="utf-8"))
    missing = 0
    for text, place in sorted(texts.runtime.items(), key=lambda item: item[1]):
        print(f"{place}: note: a value inside the English text, so no row can word it: "
              f"{json.dumps(text, ensure_ascii=False)}")
    for row, place in sorted(texts.rows.items(), key=lambda item: item[1]):
        if row in NOT_SHOWN:
            continue
        lacking = [lang for lang in LANGUAGES if not has_row(table.get(lang, {}), row)]
        if lacking:
            missing += 1
            print(f"{place}: no {'/'.join(lacking)} row for {json.dumps(row, ensure_ascii=False)}")
    print(f"{len(texts.rows)} texts, {missing} lacking a row")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
