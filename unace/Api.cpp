// Library internals.
