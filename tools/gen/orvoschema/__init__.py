"""Schema units: description format, checks, numbering rules and the C++ emitter."""
