#include "ThreadPools.h"

#include <QThread>
#include <algorithm>

namespace sorvandel::ThreadPools {

namespace {

QThreadPool* makePool(int maxThreads) {
    auto* pool = new QThreadPool; // lives for the whole process, like the work it runs
    pool->setMaxThreadCount(maxThreads);
    pool->setExpiryTimeout(30000);
    return pool;
}

} // namespace

QThreadPool* userInitiated() {
    static QThreadPool* pool = makePool(std::max(2, QThread::idealThreadCount()));
    return pool;
}

QThreadPool* utility() {
    static QThreadPool* pool = makePool(3);
    return pool;
}

QThreadPool* icons() {
    static QThreadPool* pool = makePool(6);
    return pool;
}

QThreadPool* operations() {
    static QThreadPool* pool = makePool(1);
    return pool;
}

QThreadPool* makeSerial(QObject* parent) {
    auto* pool = new QThreadPool(parent);
    pool->setMaxThreadCount(1);
    return pool;
}

} // namespace sorvandel::ThreadPools
