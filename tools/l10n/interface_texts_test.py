#!/usr/bin/env python3
"""The check of the translations table, run on a small source tree of its own."""
import contextlib
import io
import json
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import interface_texts  # noqa: E402

SOURCE = r'''
void f(const QString& name, int n) {
    show(L10n::text(QStringLiteral("保存 / Save")));
    show(QStringLiteral("已存入 / saved to: ") + name);
    show(L10n::pair(QStringLiteral("%@ 条"), QStringLiteral("%@ lines"), {n}));
    show(ago(n, "%d 天前", "%d day ago", "%d days ago"));
    show(Wording::pair(QStringLiteral("%@ 个文件"),
                       n == 1 ? QStringLiteral("%@ file") : QStringLiteral("%@ files"), {n}));
    show(Wording::pair(QStringLiteral("%@ → %@"), QStringLiteral("%@ → %@"), {a, b}));
    show(QStringLiteral("识别失败（%1）/ recognition failed (%1)").arg(n));
    show(QStringLiteral("查看 / 编辑 / View / Edit"));
    show(QStringLiteral("invalid name / 名称无效: ") + name);
    show(QStringLiteral("Import / Export / 导入 / 导出"));
    show(QStringLiteral("失败 / failed: needs an engine"));
    show(QStringLiteral("麦克风「") + name + QStringLiteral("」没有启动 / The microphone “") +
         name + QStringLiteral("” did not start"));
    show(L10n::key(QStringLiteral("clear")));
    write(QStringLiteral("## 笔记 / Notes\n\n"));
    log(QStringLiteral("[asr] not a bilingual text / at all"));
}
'''
QML = '''Item {
    readonly property Tr closeText: Tr { source: "关闭 / Close" }
}
'''
BUILTIN = '''constexpr std::array<BuiltinText, 2> kBuiltinTexts{{
    {u"asr_on", u"识别 ON", u"ASR ON"},
    {u"clear", u"清空", u"Clear"},
}};
'''
ROWS = {"Save", "saved to", "%@ lines", "%d day ago", "%d days ago", "%@ file", "%@ files",
        "recognition failed (#)",
        "View / Edit", "invalid name", "Import / Export", "failed", "needs an engine", "Close", "t:asr_on", "t:clear"}


class CheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.top = pathlib.Path(self.dir.name)
        for name, text in (("Corvela/area/Area.cpp", SOURCE), ("Corvela/area/qml/View.qml", QML),
                           ("Corvela/languages/L10n.cpp", BUILTIN)):
            (self.top / name).parent.mkdir(parents=True, exist_ok=True)
            (self.top / name).write_text(text, encoding="utf-8")

    def tearDown(self):
        self.dir.cleanup()

    def check(self, table):
        (self.top / "resources").mkdir(exist_ok=True)
        (self.top / "resources/translations.json").write_text(json.dumps(table), encoding="utf-8")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = interface_texts.main(["interface_texts.py", str(self.top)])
        return code, out.getvalue()

    def test_finds_the_texts_as_l10n_receives_them(self):
        texts = interface_texts.walk(self.top)
        self.assertEqual(set(texts.rows), ROWS)
        self.assertEqual(list(texts.runtime),
                         ["麦克风「…」没有启动 / The microphone “…” did not start"])

    def test_fails_naming_each_text_and_language_without_a_row(self):
        full = {row: "x" for row in ROWS}
        table = {lang: dict(full) for lang in interface_texts.LANGUAGES}
        del table["de"]["Save"]
        del table["ja"]["t:clear"]
        del table["ko"]["t:clear"]
        code, out = self.check(table)
        self.assertEqual(code, 1)
        self.assertIn('no de row for "Save"', out)
        self.assertIn('no ja/ko row for "t:clear"', out)
        self.assertIn("2 lacking a row", out)

    def test_a_number_template_row_counts_and_a_full_table_passes(self):
        full = {row: "x" for row in ROWS}
        table = {lang: dict(full) for lang in interface_texts.LANGUAGES}
        code, out = self.check(table)
        self.assertEqual(code, 0, out)
        self.assertTrue(interface_texts.has_row({"Step # of #": "x"}, "Step 2 of 4"))
        self.assertFalse(interface_texts.has_row({"Step # of #": "x"}, "Step two of four"))


if __name__ == "__main__":
    unittest.main()
