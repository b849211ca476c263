"""OXA QUOR's sound engine for Python: render notes on patches exactly as the plug-in does, and
regenerate, store and spread datasets of such sounds.

    import oxaquor
    audio = oxaquor.render([{"algo": 2, "op2_level": 0.6}], notes=60, velocities=100,
                           note_length=1.0, length=2.0, sample_rate=44100, channels=1)

Every sound is bit for bit what the plug-in renders when it plays that note alone (and what
quor-render writes for it), whatever batch it is rendered in and on whichever thread.
"""

from ._engine import VERSION, parameters, programs, render, render_paths, rendered_path, set_render_path, value_text
from .dataset import Dataset
from .spec import DatasetSpec, SpecError

__version__ = VERSION

__all__ = [
    "VERSION",
    "Dataset",
    "DatasetSpec",
    "SpecError",
    "parameters",
    "programs",
    "render",
    "render_paths",
    "rendered_path",
    "set_render_path",
    "value_text",
]
