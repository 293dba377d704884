#!/usr/bin/env python3
"""Copies the portable sources for a clang build, narrow literals rewritten as CP932 bytes.

The project compiles with -fexec-charset=CP932, which clang does not accept: there a narrow
literal such as "タイムアウトエラー" would hold UTF-8. This copies the folders the fuzz targets
need and rewrites every narrow string or character literal holding a non-ASCII character (or a
\\u / \\U character name) with three-digit octal escapes of its CP932 bytes, taken from the
same iconv converter g++ uses. Wide, u8, u and U literals, and narrow ones glued to them, stay
as they are. A file is rewritten only when its content changes, so builds stay incremental.

Then it proves the rewrite: every distinct rewritten literal goes into a small program in both
forms; g++ with the project's charset options and clang++ print their bytes, and any pair that
differs fails the run.
"""

import argparse
import os
import re
import subprocess
import sys
from pathlib import Path

PORTABLE_FOLDERS = ["text", "settings", "engine", "version", "tests/support", "tests/fuzz"]
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc"}
VERBATIM_NAMES = {"CMakeLists.txt"}
SKIPPED_DIRS = {"win32", "corpus", "__pycache__"}

ENCODING_PREFIXES = {"L", "u8", "u", "U"}
STRING_PREFIXES = ENCODING_PREFIXES | {"R", "LR", "u8R", "uR", "UR"}
INCLUDE = re.compile(r"#\s*include\b")


class LiteralError(Exception):
    pass


# ---------------------------------------------------------------------------- tokens

class Token:
    """A piece of a source file: a literal, blank space or comment, or anything else."""

    def __init__(self, kind, text, prefix="", raw=False, line=0):
        self.kind = kind  # "string", "char", "space" or "other"
        self.text = text
        self.prefix = prefix
        self.raw = raw
        self.line = line


def _identifier_end(s, i):
    while i < len(s) and (s[i].isascii() and (s[i].isalnum() or s[i] == "_")):
        i += 1
    return i


def _quoted_end(s, i, quote):
    """End of the quoted literal whose opening quote is at i; None when the line ends first."""
    i += 1
    while i < len(s):
        c = s[i]
        if c == "\\":
            i += 2
            continue
        if c == quote:
            return i + 1
        if c == "\n":
            return None
        i += 1
    return None


def _raw_end(s, i):
    """End of the raw string whose opening quote is at i."""
    open_paren = s.find("(", i + 1)
    if open_paren < 0 or open_paren - i - 1 > 16:
        raise LiteralError("malformed raw string")
    delimiter = s[i + 1:open_paren]
    close = s.find(")" + delimiter + '"', open_paren + 1)
    if close < 0:
        raise LiteralError("unterminated raw string")
    return close + len(delimiter) + 2


def _pp_number_end(s, i):
    # Digit separators (1'000) belong to the number, not to a character literal.
    n = len(s)
    while i < n:
        c = s[i]
        if c in "eEpP" and i + 1 < n and s[i + 1] in "+-":
            i += 2
        elif (c.isascii() and c.isalnum()) or c in "_.":
            i += 1
        elif c == "'" and i + 1 < n and s[i + 1].isascii() and (s[i + 1].isalnum() or s[i + 1] == "_"):
            i += 2
        else:
            break
    return i


def tokenize(s):
    tokens = []
    i, n, line = 0, len(s), 1
    at_line_start = True

    def add(kind, end, **kw):
        nonlocal i, line
        tokens.append(Token(kind, s[i:end], line=line, **kw))
        line += s.count("\n", i, end)
        i = end

    while i < n:
        c = s[i]
        if s.startswith("//", i):
            end = i
            while True:
                end = s.find("\n", end)
                if end < 0:
                    end = n
                    break
                if s[end - 1] != "\\":
                    break
                end += 1
            add("space", end)
            continue
        if s.startswith("/*", i):
            end = s.find("*/", i + 2)
            add("space", n if end < 0 else end + 2)
            continue
        if c.isspace():
            end = i
            while end < n and s[end].isspace():
                at_line_start = at_line_start or s[end] == "\n"
                end += 1
            add("space", end)
            continue
        starts_line, at_line_start = at_line_start, False
        if c == "#" and starts_line and INCLUDE.match(s, i):
            end = s.find("\n", i)  # a header name is no literal
            add("other", n if end < 0 else end)
            continue
        if c.isascii() and (c.isalpha() or c == "_"):
            end = _identifier_end(s, i)
            word = s[i:end]
            nxt = s[end] if end < n else ""
            if nxt == '"' and word in STRING_PREFIXES:
                raw = word.endswith("R")
                close = _raw_end(s, end) if raw else _quoted_end(s, end, '"')
                if close is not None:
                    add("string", close, prefix=word[:-1] if raw else word, raw=raw)
                    continue
            if nxt == "'" and word in ENCODING_PREFIXES:
                close = _quoted_end(s, end, "'")
                if close is not None:
                    add("char", close, prefix=word)
                    continue
            add("other", end)
            continue
        if c.isdigit() or (c == "." and i + 1 < n and s[i + 1].isdigit()):
            add("other", _pp_number_end(s, i))
            continue
        if c in "\"'":
            # A quote that ends no literal on its line (an apostrophe in #error text or in a
            # skipped #if 0 block) is passed over: the compiler never reads it as a literal.
            close = _quoted_end(s, i, c)
            if close is not None:
                add("string" if c == '"' else "char", close)
                continue
        add("other", i + 1)
    return tokens


# ---------------------------------------------------------------------------- rewriting

class Cp932:
    """Character -> CP932 bytes, by glibc's iconv (the converter behind g++'s -fexec-charset)."""

    def __init__(self):
        self.table = {}

    def prepare(self, chars):
        chars = sorted(set(chars) - set(self.table))
        if not chars:
            return
        # A line feed never occurs inside a CP932 character, so it separates the answers.
        result = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP932"], input="\n".join(chars).encode(),
                                capture_output=True)
        if result.returncode == 0:
            pieces = result.stdout.split(b"\n")
            if len(pieces) == len(chars):
                self.table.update(zip(chars, pieces))
                return
        for ch in chars:  # find the one that does not convert
            one = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP932"], input=ch.encode(), capture_output=True)
            if one.returncode != 0:
                raise LiteralError(f"U+{ord(ch):04X} has no CP932 form")
            self.table[ch] = one.stdout

    def octal(self, ch):
        return "".join(f"\\{b:03o}" for b in self.table[ch])


UCN = re.compile(r"\\(u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8})")


def _characters(token):
    """The body of a literal in pieces: (True, character) for each non-ASCII character or
    \\u / \\U name that the execution character set converts, (False, text) for the rest."""
    if token.raw:
        yield from ((not c.isascii(), c) for c in _raw_body(token))
        return
    body = token.text[token.text.index('"' if token.kind == "string" else "'") + 1:-1]
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            m = UCN.match(body, i)
            if m:
                yield True, chr(int(m.group(1)[1:], 16))
                i = m.end()
            else:
                yield False, body[i:i + 2]  # any other escape stays; what follows it is copied as it is
                i += 2
            continue
        yield not c.isascii(), c
        i += 1


def _needs_rewrite(token):
    return any(converted for converted, _ in _characters(token))


def _chars_of(token):
    return [piece for converted, piece in _characters(token) if converted]


def _rewrite_quoted(token, cp932):
    """An ordinary literal with its non-ASCII characters and names as octal bytes."""
    quote = token.text[0]
    return quote + "".join(cp932.octal(piece) if converted else piece
                           for converted, piece in _characters(token)) + quote


def _raw_body(token):
    """What R"delimiter(...)delimiter" holds, whatever its prefix."""
    quote = token.text.index('"')
    open_paren = token.text.index("(", quote)
    delimiter = token.text[quote + 1:open_paren]
    return token.text[open_paren + 1:len(token.text) - len(delimiter) - 2]


def _rewrite_raw(token, cp932):
    out = []
    for c in _raw_body(token):
        if not c.isascii():
            out.append(cp932.octal(c))
        elif c in '"\\':
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        elif c.isprintable():
            out.append(c)
        else:
            out.append(f"\\{ord(c):03o}")
    return '"' + "".join(out) + '"'


def rewrite_source(text, cp932, where):
    """The source with its narrow non-ASCII literals rewritten, and the (original, rewritten,
    kind, place) of each."""
    try:
        tokens = tokenize(text)
    except LiteralError as e:
        raise LiteralError(f"{where}: {e}") from None

    # Adjacent literals concatenate: one with an encoding prefix makes the whole run wide
    # (or UTF-8), so none of them may become narrow bytes.
    keep = set()
    run = []

    def close_run():
        if any(tokens[k].prefix for k in run):
            keep.update(run)
        run.clear()

    for k, tok in enumerate(tokens):
        if tok.kind == "string":
            run.append(k)
        elif tok.kind != "space":
            close_run()
    close_run()

    cp932.prepare(ch for k, tok in enumerate(tokens)
                  if tok.kind in ("string", "char") and not tok.prefix and k not in keep
                  for ch in _chars_of(tok))

    changed = []
    for k, tok in enumerate(tokens):
        if tok.kind not in ("string", "char") or tok.prefix or k in keep or not _needs_rewrite(tok):
            continue
        if tok.raw:
            new = _rewrite_raw(tok, cp932)
        else:
            new = _rewrite_quoted(tok, cp932)
            if tok.kind == "char" and sum(len(cp932.table[ch]) for ch in _chars_of(tok)) > 1:
                # A multi-character constant's value is the compiler's own choice: not provable.
                raise LiteralError(f"{where}:{tok.line}: character literal {tok.text} is more than one "
                                   "CP932 byte; write it as a string")
        changed.append((tok.text, new, tok.kind, f"{where}:{tok.line}"))
        tok.text = new
    return "".join(t.text for t in tokens), changed


# ---------------------------------------------------------------------------- copying

def portable_files(root):
    for folder in PORTABLE_FOLDERS:
        base = root / folder
        if not base.is_dir():
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS)
            for name in sorted(filenames):
                path = Path(dirpath) / name
                if path.suffix in SOURCE_SUFFIXES or name in VERBATIM_NAMES:
                    yield path.relative_to(root)


def write_if_changed(path, data):
    if path.is_file() and path.read_bytes() == data:
        return
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def copy_tree(src_root, dest_root, cp932):
    literals = {}
    wanted = set()
    for rel in portable_files(src_root):
        data = (src_root / rel).read_bytes()
        if rel.suffix in SOURCE_SUFFIXES:
            try:
                text = data.decode("utf-8")
            except UnicodeDecodeError as e:
                raise LiteralError(f"{rel}: not UTF-8 ({e})") from None
            new_text, changed = rewrite_source(text, cp932, str(rel))
            for original, new, kind, where in changed:
                literals.setdefault((original, kind), (new, where))
            data = new_text.encode("utf-8")
        write_if_changed(dest_root / rel, data)
        wanted.add(rel)
    # Files gone from the sources go from the copy too, or a folder's glob would still build them.
    for folder in PORTABLE_FOLDERS:
        base = dest_root / folder
        if not base.is_dir():
            continue
        for dirpath, _, filenames in os.walk(base):
            for name in filenames:
                rel = (Path(dirpath) / name).relative_to(dest_root)
                if rel not in wanted:
                    (dest_root / rel).unlink()
    return literals


# ---------------------------------------------------------------------------- proof

# Every printable ASCII character and the simple escapes: the execution character set keeps
# them as they are, so a literal left alone means the same bytes to both compilers.
ASCII_PROBE = '"' + "".join("\\" + c if c in '"\\' else c for c in map(chr, range(0x20, 0x7F))) + \
              '\\a\\b\\f\\n\\r\\t\\v\\?\\\'\\"\\\\"'
ASCII_PROBE_BYTES = '"' + "".join(f"\\{b:03o}" for b in list(range(0x20, 0x7F)) +
                                  [7, 8, 12, 10, 13, 9, 11, 0x3F, 0x27, 0x22, 0x5C]) + '"'


def check_program(pairs):
    lines = [
        "// Generated by tests/fuzz/cp932_literals.py: each pair of a rewritten literal, printed as bytes.",
        "#include <cstdio>",
        "#include <cstddef>",
        "template <std::size_t N> static void Print(const char (&s)[N]) {",
        "    for (std::size_t i = 0; i < N; ++i) std::printf(\"%02x\", static_cast<unsigned char>(s[i]));",
        "    std::printf(\"\\n\");",
        "}",
        "static void Print(char c) { std::printf(\"char %d\\n\", static_cast<int>(c)); }",
        "int main() {",
    ]
    for index, (original, new, _) in enumerate(pairs):
        lines.append("#ifdef LW_ORIGINALS")
        lines.append(f'    std::printf("{index} original "); Print({original});')
        lines.append("#endif")
        lines.append(f'    std::printf("{index} rewritten "); Print({new});')
    lines.append("}")
    return "\n".join(lines) + "\n"


def run_program(compiler, flags, source, exe):
    build = subprocess.run([compiler, "-std=c++20", *flags, "-o", str(exe), str(source)], capture_output=True,
                           text=True)
    if build.returncode != 0:
        raise LiteralError(f"{compiler} could not build the literal check:\n{build.stderr}")
    run = subprocess.run([str(exe)], capture_output=True, text=True)
    if run.returncode != 0:
        raise LiteralError(f"the literal check built by {compiler} failed")
    result = {}
    for line in run.stdout.splitlines():
        index, form, value = line.split(" ", 2)
        result[(int(index), form)] = value
    return result


def prove(literals, work, gxx, clang):
    pairs = [(ASCII_PROBE, ASCII_PROBE_BYTES, "<ASCII probe>")]
    pairs += [(original, new, where) for (original, _), (new, where) in sorted(literals.items(), key=lambda x: x[1][1])]
    work.mkdir(parents=True, exist_ok=True)
    source = work / "literal_pairs.cpp"
    source.write_text(check_program(pairs), encoding="utf-8")
    reference = run_program(gxx, ["-finput-charset=UTF-8", "-fexec-charset=CP932", "-DLW_ORIGINALS",
                                  "-Wno-multichar"], source, work / "literal_pairs_gxx")
    rewritten = run_program(clang, ["-finput-charset=UTF-8"], source, work / "literal_pairs_clang")
    bad = []
    for index, (original, new, where) in enumerate(pairs):
        want = reference.get((index, "original"))
        for name, got in (("g++", reference.get((index, "rewritten"))), ("clang", rewritten.get((index, "rewritten")))):
            if want is None or got != want:
                bad.append(f"{where}: {original} is {want} with g++, but {new} is {got} with {name}")
    if bad:
        raise LiteralError("rewritten literals differ from the originals:\n  " + "\n  ".join(bad))
    return len(pairs) - 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", type=Path, help="the project's root")
    parser.add_argument("dest", type=Path, help="where the rewritten copy goes")
    parser.add_argument("--work", type=Path, help="folder for the literal check (default: DEST/../literal-check)")
    parser.add_argument("--gxx", default="g++")
    parser.add_argument("--clang", default="clang++-14")
    args = parser.parse_args()
    work = args.work or args.dest.parent / "literal-check"
    try:
        literals = copy_tree(args.source.resolve(), args.dest.resolve(), Cp932())
        count = prove(literals, work, args.gxx, args.clang)
    except LiteralError as e:
        print(f"cp932_literals: {e}", file=sys.stderr)
        return 1
    print(f"cp932_literals: {count} rewritten literals give the same bytes as g++ with -fexec-charset=CP932")
    return 0


if __name__ == "__main__":
    sys.exit(main())
