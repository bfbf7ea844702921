#!/usr/bin/env python3
"""Writes the pinyin index of the text entries (gui/components/VPinyinTable.cpp).

Reads the readings of every character from Debian's golang-github-mozillazg-go-pinyin-dev
(pinyin_dict.go: code point to its readings with tone marks), keeps the characters that encode in
GB2312 (the Hanzi rows 0xB0-0xF7) and lists each one under every reading that is a syllable of the
index, tone marks stripped and u-umlaut written v. A list is in order of use: level 1 (lead bytes
0xB0-0xD7, the common characters) before level 2, by code within a level, each character once.
A partial syllable (a bare consonant, ch, sh, zh, the forms in -on) shares the list of the first
full syllable it begins; i, u and v have none.

  tools/pinyin/gen_pinyin_table.py [--dict PINYIN_DICT.GO] [--out FILE] [--check]

--check compares with FILE instead of writing it (exit 1 when it differs).
"""

import argparse
import re
import subprocess
import sys
import unicodedata
from pathlib import Path

PACKAGE = "golang-github-mozillazg-go-pinyin-dev"
SOURCE = Path("/usr/share/gocode/src/github.com/mozillazg/go-pinyin/pinyin_dict.go")
COPYRIGHT = Path("/usr/share/doc") / PACKAGE / "copyright"
ROOT = Path(__file__).resolve().parent.parent.parent
OUT = ROOT / "gui/components/VPinyinTable.cpp"

# The index's syllables, in its order (alphabetical).
SYLLABLES = """
a ai an ang ao b ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu c ca cai can cang
cao ce cen ceng ch cha chai chan chang chao che chen cheng chi chon chong chou chu chuai chuan
chuang chui chun chuo ci con cong cou cu cuan cui cun cuo d da dai dan dang dao de deng di dian diao
die ding diu don dong dou du duan dui dun duo e en er f fa fan fang fei fen feng fo fou fu g ga gai
gan gang gao ge gei gen geng gon gong gou gu gua guai guan guang gui gun guo h ha hai han hang hao
he hei hen heng hon hong hou hu hua huai huan huang hui hun huo i j ji jia jian jiang jiao jie jin
jing jion jiong jiu ju juan jue jun k ka kai kan kang kao ke ken keng kon kong kou ku kua kuai kuan
kuang kui kun kuo l la lai lan lang lao le lei leng li lian liang liao lie lin ling liu lon long
lou lu luan lue lun luo lv m ma mai man mang mao me mei men meng mi mian miao mie min ming miu mo
mou mu n na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu non nong nu nuan
nue nuo nv o ou p pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu q qi qia qian
qiang qiao qie qin qing qiong qiu qu quan que qun r ran rang rao re ren reng ri ron rong rou ru
ruan rui run ruo s sa sai san sang sao se sen seng sh sha shai shan shang shao she shen sheng shi
shou shu shua shuai shuan shuang shui shun shuo si son song sou su suan sui sun suo t ta tai tan
tang tao te teng ti tian tiao tie ting ton tong tou tu tuan tui tun tuo u v w wa wai wan wang wei
wen weng wo wu x xi xia xian xiang xiao xie xin xing xion xiong xiu xu xuan xue xun y ya yan yang
yao ye yi yin ying yo yon yong you yu yuan yue yun z za zai zan zang zao ze zei zen zeng zh zha
zhai zhan zhang zhao zhe zhen zheng zhi zhon zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo
zi zon zong zou zu zuan zui zun zuo
""".split()
assert len(SYLLABLES) == 439 and SYLLABLES == sorted(SYLLABLES)

EMPTY = {"i", "u", "v"}
# The data writes lüe and nüe with the umlaut; the index spells them lue and nue.
RESPELL = {"lve": "lue", "nve": "nue"}


def is_partial(s):
    return (len(s) == 1 and s not in "aeo" and s not in EMPTY) or s in ("ch", "sh", "zh") or s.endswith("on")


def plain(reading):
    """The reading without tone marks, u-umlaut as v."""
    d = unicodedata.normalize("NFD", reading).replace("u\u0308", "v")
    s = "".join(c for c in d if not unicodedata.combining(c))
    return RESPELL.get(s, s)


def gb_pair(ch):
    try:
        b = ch.encode("gb2312")
    except UnicodeEncodeError:
        return None
    if len(b) != 2 or not (0xB0 <= b[0] <= 0xF7 and 0xA1 <= b[1] <= 0xFE):
        return None
    return b


def read_dict(path):
    text = path.read_text(encoding="utf-8")
    return [(int(cp, 16), r) for cp, r in re.findall(r'0x([0-9A-Fa-f]+):\s*"([^"]*)"', text)]


def build_lists(entries):
    full = {s: [] for s in SYLLABLES if not is_partial(s) and s not in EMPTY}
    for cp, readings in entries:
        b = gb_pair(chr(cp))
        if b is None:
            continue
        for r in readings.split(","):
            s = plain(r.strip())
            if s in full and b not in full[s]:
                full[s].append(b)
    # Level 1 before level 2 and by code within a level: both follow the code's byte order.
    for s in full:
        full[s].sort()
    return full


def owner(s):
    """The syllable whose list s uses: itself, the first full one it begins, or None (empty)."""
    if s in EMPTY:
        return None
    if not is_partial(s):
        return s
    return next(t for t in SYLLABLES if t.startswith(s) and t != s and not is_partial(t) and t not in EMPTY)


def package_head():
    version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE], capture_output=True,
                             text=True).stdout.strip() or "unknown"
    lines = COPYRIGHT.read_text(encoding="utf-8").splitlines()
    copyright_line = next(l for l in lines if l.startswith("Copyright:")).split(":", 1)[1].strip()
    # The MIT licence text: the stand-alone paragraph "License: MIT" with its indented lines.
    start = next(i for i, l in enumerate(lines[:-1]) if l == "License: MIT" and lines[i + 1].startswith(" "))
    notice = []
    for l in lines[start + 1:]:
        if not l.startswith(" "):
            break
        notice.append("" if l.strip() == "." else l.strip())
    return version, copyright_line, notice


def c_bytes(pairs):
    return "".join("\\x%02X\\x%02X" % (b[0], b[1]) for b in pairs)


def generate(entries):
    lists = build_lists(entries)
    version, copyright_line, notice = package_head()
    out = []
    w = out.append
    w("// The pinyin index of the text entries. Generated by tools/pinyin/gen_pinyin_table.py: do not edit.")
    w("//")
    w("// The readings come from pinyin_dict.go of the Debian package")
    w("// %s %s, licence MIT:" % (PACKAGE, version))
    w("//")
    w("// Copyright (c) %s" % copyright_line)
    w("//")
    for l in notice:
        w(("// " + l).rstrip())
    w("")
    w('#include "gui/components/VPinyinIndex.h"')
    w("")
    w("// The candidate strings are arrays, not literals: choosing a candidate moves it forward in its")
    w("// list (VSpellInfo::adapt).")
    w("// clang-format off")
    w("namespace {")
    w("")
    w('uint8_t PY_mb_space[] = "";')
    for s in SYLLABLES:
        if owner(s) != s:
            continue
        pairs = lists[s]
        chars = "".join(b.decode("gb2312") for b in pairs)
        w("// %s (%d): %s" % (s, len(pairs), chars))
        w('uint8_t PY_mb_%s[] = "%s";' % (s, c_bytes(pairs)))
    w("")
    for head in "abcdefghijklmnopqrstuvwxyz":
        w("const PyIndexItem PY_index_%s[] = {" % head)
        for s in SYLLABLES:
            if s[0] != head:
                continue
            o = owner(s)
            w('  {"%s", %s},' % (s[1:], "PY_mb_space" if o is None else "PY_mb_" + o))
        w("  {nullptr, nullptr},")
        w("};")
    w("")
    w("}  // namespace")
    w("")
    w("const PyIndexItem* const PY_index_headletter[26] = {")
    for i in range(0, 26, 6):
        w("  " + " ".join("PY_index_%s," % h for h in "abcdefghijklmnopqrstuvwxyz"[i:i + 6]))
    w("};")
    w("// clang-format on")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dict", type=Path, default=SOURCE)
    ap.add_argument("--out", type=Path, default=OUT)
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    if not a.dict.exists():
        print("no %s: install the Debian package %s" % (a.dict, PACKAGE), file=sys.stderr)
        return 2
    text = generate(read_dict(a.dict))
    if a.check:
        same = a.out.exists() and a.out.read_text(encoding="utf-8") == text
        print("%s is %s" % (a.out, "current" if same else "not what the generator writes"))
        return 0 if same else 1
    a.out.write_text(text, encoding="utf-8")
    total = sum(len(l) for l in build_lists(read_dict(a.dict)).values())
    print("wrote %s: %d candidate characters" % (a.out, total))
    return 0


if __name__ == "__main__":
    sys.exit(main())
