// The plug-in core; filled in unit by unit.
