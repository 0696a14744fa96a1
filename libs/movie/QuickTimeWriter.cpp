/*
 * Instantiates the writer once for SyncFileWriter, supplying the definitions the header's extern
 * declaration promises.
 */
#include "libs/movie/QuickTimeWriterImpl.h"

template class BasicQuickTimeWriter<SyncFileWriter>;
