// Placeholder translation unit; the library is written in the files beside it.
