// The environment file as start-up reads it: assignments, quotes, comments and ${NAME} references
// into the process environment. Each input is a fresh file; what it set is taken away again, so
// that one input does not change the next.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "app/startup.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral(".env"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(rc::fuzz::qbytes(data, size));
    file.close();
    for (const QString& name : rc::load_dotenv(path)) qunsetenv(name.toUtf8().constData());
    return 0;
}
