"""The add-on keeps the user's work."""

OUT = None
