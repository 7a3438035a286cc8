#pragma once

#include "support/test_server.h"

#include <QObject>
#include <QTest>

#include <memory>

namespace test {

// A test class whose every test gets a fresh TLS test server on loopback.
class ServerTest : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<TestServer> server;
    // The routes every test of the class starts with.
    virtual void routes() {}

private slots:
    void init() {
        server = std::make_unique<TestServer>();
        QVERIFY(server->listen());
        routes();
    }
    void cleanup() { server.reset(); }
};

} // namespace test
