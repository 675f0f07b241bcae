// The version stamp of a file of the suite, which the version report reads
// back from the file (get_file_version). Hidden, so every library keeps its
// own.
extern "C" __attribute__((used, visibility("hidden"))) const char turfora_file_version_stamp[] =
    "@(#)turfora file version " TURFORA_FILE_VERSION;
