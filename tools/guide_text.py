#!/usr/bin/env python3
"""Turns docs/guide-zh.md into the 使用说明.txt of the release package.

Notepad on a Chinese Windows is the reader: UTF-8 with a BOM (without one,
older Notepad guesses GBK and shows mojibake), CRLF line ends, and lines
wrapped at 78 columns because Notepad's word wrap is off by default. Pictures
are left out, and with them the caption paragraph that follows a picture and
starts with "上图"; the rest of the guide must not depend on them.

Only the Markdown the guide uses is understood: headings, paragraphs, "- "
and "1. " lists, fenced code, **bold**, `code`, [links](...) and
![pictures](...). Anything else (tables, HTML, indented blocks) stops the
conversion, so that the package never ships a half-converted guide.

It also checks that the guide carries the text of docs/privacy.md word for
word, because the privacy promise must read the same in both places.

    guide_text.py GUIDE.md PRIVACY.md VERSION OUTPUT.txt
"""
import re
import sys
import unicodedata

WIDTH = 78
# A line may not start with these (closing punctuation stays with its word).
NO_LINE_START = set("，。、；：？！）」』】》〉”’,.;:?!)]}…—％%")
# ... nor end with these (an opening quote stays with what it opens).
NO_LINE_END = set("（「『【《〈“‘([{")


def fail(message):
    sys.stderr.write("guide_text: %s\n" % message)
    sys.exit(1)


def width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def inline(text, where):
    # Pictures first: their syntax contains a link's.
    text = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", text)
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text)
    # Bold marks the status texts and the names of things; corner brackets
    # keep them apart from the explanation in plain text.
    text = re.sub(r"\*\*([^*]+)\*\*", r"「\1」", text)
    text = re.sub(r"`([^`]+)`", r"\1", text)
    if re.search(r"[*`]|<[a-zA-Z/!]", text):
        fail("%s: Markdown this converter does not know: %s" % (where, text))
    return text.strip()


def tokens(text):
    """Breakable units: one CJK character, or an ASCII word with its spaces."""
    out = []
    for m in re.finditer(r"[\x21-\x7e]+ *| +|.", text):
        out.append(m.group(0))
    return out


def wrap(text, first_prefix, next_prefix):
    lines = []
    line = first_prefix
    room = WIDTH - width(first_prefix)
    for tok in tokens(text):
        if line.strip() == "" and tok.strip() == "":
            continue
        w = width(tok.rstrip())
        if w > room and line.strip() and tok[0] not in NO_LINE_START:
            carried = ""
            while line.strip() and line[-1] in NO_LINE_END:
                carried, line = line[-1] + carried, line[:-1]
            lines.append(line.rstrip())
            line = next_prefix + carried
            room = WIDTH - width(line)
            tok = tok.lstrip()
            if not tok:
                continue
        line += tok
        room -= width(tok)
    if line.strip():
        lines.append(line.rstrip())
    return lines


def strip_heading_marks(lines):
    return [re.sub(r"^#+ ", "", l).rstrip() for l in lines]


def check_privacy(guide_lines, privacy_lines):
    body = strip_heading_marks(privacy_lines)
    # The privacy file's own title stays there; its body must be in the guide.
    while body and (body[0] == "" or body[0] == strip_heading_marks(privacy_lines[:1])[0]):
        body = body[1:]
    while body and body[-1] == "":
        body.pop()
    guide = strip_heading_marks(guide_lines)
    n = len(body)
    for i in range(len(guide) - n + 1):
        if guide[i : i + n] == body:
            return
    fail("the guide does not hold the text of docs/privacy.md word for word")


def convert(lines, version):
    out = []
    in_code = False
    after_picture = False

    def blank():
        if out and out[-1] != "":
            out.append("")

    for number, raw in enumerate(lines, 1):
        where = "line %d" % number
        line = raw.rstrip("\n").rstrip()
        if line.startswith("```"):
            in_code = not in_code
            if in_code:
                blank()
            else:
                out.append("")
            continue
        if in_code:
            out.append("    " + line)
            continue
        if not line:
            blank()
            continue
        if re.fullmatch(r"!\[[^\]]*\]\([^)]*\)", line):
            after_picture = True
            continue
        if after_picture:
            after_picture = False
            if line.startswith("上图"):
                continue
        m = re.match(r"^(#{1,4}) (.*)$", line)
        if m:
            level, title = len(m.group(1)), inline(m.group(2), where)
            blank()
            if level == 1:
                title = "%s（%s 版）" % (title, version)
                out.append(title)
                out.append("=" * min(WIDTH, width(title)))
            elif level == 2:
                out.append("【%s】" % title)
            else:
                out.append("■ " + title)
            out.append("")
            continue
        if re.match(r"^\s*(\||<)", line):
            fail("%s: tables and HTML are not converted: %s" % (where, line))
        m = re.match(r"^(\d+)\. (.*)$", line)
        if m:
            number_mark = m.group(1) + ". "
            out.extend(wrap(inline(m.group(2), where), number_mark, " " * len(number_mark)))
            continue
        m = re.match(r"^( *)- (.*)$", line)
        if m:
            indent = "  " * (len(m.group(1)) // 2)
            text = inline(m.group(2), where)
            out.extend(wrap(text, indent + "・", indent + "  "))
            continue
        if raw.startswith(" "):
            fail("%s: an indented line outside a list or code: %s" % (where, line))
        text = inline(line, where)
        if text:
            out.extend(wrap(text, "", ""))
    if in_code:
        fail("a code block is not closed")
    while out and out[-1] == "":
        out.pop()
    return out


def main():
    if len(sys.argv) != 5:
        fail("usage: guide_text.py GUIDE.md PRIVACY.md VERSION OUTPUT.txt")
    guide_path, privacy_path, version, output = sys.argv[1:]
    with open(guide_path, encoding="utf-8") as f:
        guide = f.read().split("\n")
    with open(privacy_path, encoding="utf-8") as f:
        privacy = f.read().split("\n")
    check_privacy(guide, privacy)
    text = "\r\n".join(convert(guide, version)) + "\r\n"
    with open(output, "w", encoding="utf-8-sig", newline="") as f:
        f.write(text)


if __name__ == "__main__":
    main()
