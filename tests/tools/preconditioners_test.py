"""The Python tools' table of preconditioner kinds against the program's:
every number runs, and the summary names it as the table does."""

import json

from support import ScratchTest
from ormavel_py import preconditioners


class PreconditionerKindsTest(ScratchTest):
    def test_every_number_runs_under_the_name_of_the_table(self):
        self.generate("couette", "16", self.path("m"))
        with open(self.path("m", "input.cnd")) as f:
            groups = f.read().splitlines()[:2]
        for number, name, _ in preconditioners.KINDS:
            with self.subTest(number=number):
                self.write("m/input.cnd", "\n".join(groups + [str(number)]) + "\n")
                self.run_program(self.path("m"))
                with open(self.path("m", "output_summary.json")) as f:
                    self.assertEqual(json.load(f)["solver"]["preconditioner"], name)
