// Entry points of the library.
