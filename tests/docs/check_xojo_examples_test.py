#!/usr/bin/env python3
"""The examples' check against the faults it is there to find: each case
puts one fault into docs/xojo-reference.md as it is and expects the check
to name it; the page itself passes.

    python3 tests/docs/check_xojo_examples_test.py SOURCE_DIR
"""
import importlib.util
import os
import sys
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
_spec = importlib.util.spec_from_file_location("check_xojo_examples",
                                               os.path.join(SOURCE, "scripts", "check-xojo-examples.py"))
checker = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(checker)
with open(os.path.join(SOURCE, "docs", "xojo-reference.md")) as _f:
    PAGE = _f.read()

# (what is wrong, the page's text, the text that puts the fault in, a word
# the check's report must contain)
FAULTS = [
    ("a completion routine sets a control's property",
     "  mFlipped = RawBitmap(filter.Result)\n",
     "  mFlipped = RawBitmap(filter.Result)\n  StatusLabel.Text = \"Flipped\"\n",
     "FlipEnded, which the completion routine FlipDone calls, runs on a thread of the base and uses StatusLabel"),
    ("a completion routine shows the bitmap through the window's method",
     "  mTurned = RawBitmap(filter.Result)\n  ShowTurnedTimer.Mode",
     "  DisplayBitmap(RawBitmap(filter.Result))\n  ShowTurnedTimer.Mode",
     "uses DisplayBitmap"),
    ("a refusal judged by a change of errorCode",
     "  mFlip.ApplyAsync(picture, Self, AddressOf FlipCallbacks.FlipDone)\n  If mFlip.errorCode <> 0 Then\n",
     "  Dim before As Integer = mFlip.errorCode\n"
     "  mFlip.ApplyAsync(picture, Self, AddressOf FlipCallbacks.FlipDone)\n  If mFlip.errorCode <> before Then\n",
     "compares errorCode with a value kept from before"),
    ("a start without a refusal test",
     "  If mTurn.errorCode = 0 Then CancelButton.Enabled = True\n",
     "  CancelButton.Enabled = True\n",
     "StartLongTurn starts mTurn.ApplyAsync without reading errorCode"),
    ("a flip started on a filter that may hold an old code",
     "  If mFlip.errorCode <> 0 Then mFlip = New FlipEffectRaw\n",
     "",
     "StartFlip starts a flip without seeing to a code of 0 first"),
    ("an error constant with another value than the plug-in's",
     "Const kErrorBusy = 10 ",
     "Const kErrorBusy = 11 ",
     "('kErrorBusy', 10), ('kErrorBusy', 11)"),
]


class ExamplesCheck(unittest.TestCase):
    def problems(self, page):
        found, _, _ = checker.check(page, os.path.join(SOURCE, "src"))
        return found

    def test_the_page_passes(self):
        self.assertEqual(self.problems(PAGE), [])

    def test_each_fault_is_named(self):
        for fault, text, faulty, expected in FAULTS:
            with self.subTest(fault):
                self.assertEqual(PAGE.count(text), 1, "the page no longer holds the text the case changes")
                found = self.problems(PAGE.replace(text, faulty))
                self.assertTrue(any(expected in problem for problem in found), f"{found}")


if __name__ == "__main__":
    unittest.main()
