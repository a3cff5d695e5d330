"""Sections whose checks wait for a part of the system or for a traced reference: each states
what it will compare and why it is SKIPPED today (never a pass)."""
import vlib


class Pending:
    """A section with one SKIPPED verdict; it is replaced by a real one when its part lands."""

    def __init__(self, ctx, key, title, reference, source, bound, what, why):
        self.ctx, self.key, self.title = ctx, key, title
        self.reference, self.source, self.bound, self.what, self.why = reference, source, bound, what, why

    def plan(self):
        return []

    def evaluate(self):
        s = vlib.Section(self.key, self.title, self.reference, self.source, self.bound)
        s.add(self.what, "—", "—", "—", vlib.SKIPPED, self.why)
        return s


def published(ctx):
    return Pending(ctx, "published", "Published measured and benchmark values",
                   "measured or benchmark values with journal, table, value and uncertainty",
                   "none yet",
                   "the published uncertainty combined with the run's error",
                   "published values",
                   "no published value has been traced to its table here yet (only values read from their source, "
                   "never recalled ones, may enter); XCOM and ESTAR above are the evaluated references")
