#include "passworker.h"

namespace kgw {

PassWorker::PassWorker(PassWork work, QObject *parent) : QObject(parent), m_work(std::move(work))
{
    qRegisterMetaType<kgw::PassReport>();
    m_thread.setObjectName(QStringLiteral("pass worker"));
    m_onThread = new QObject;
    m_onThread->moveToThread(&m_thread);
    // The object on the thread goes with the thread; the thread's end is told on this object's thread.
    connect(&m_thread, &QThread::finished, m_onThread, &QObject::deleteLater);
    connect(&m_thread, &QThread::finished, this, &PassWorker::threadEnded, Qt::QueuedConnection);
    m_thread.start();
}

PassWorker::~PassWorker()
{
    m_thread.quit();
    m_thread.wait();
}

void PassWorker::runPass()
{
    QMetaObject::invokeMethod(
        m_onThread, [this] { emit passEnded(m_work()); }, Qt::QueuedConnection);
}

void PassWorker::end()
{
    m_thread.quit();
}

} // namespace kgw
