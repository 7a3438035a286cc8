#pragma once

#include "service_harness.h"

#include <QObject>
#include <QTest>

#include <memory>

// A test class whose every test gets a freshly initialised, running service.
class ServiceTest : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<ServiceHarness> service;

private slots:
    void init() {
        service = std::make_unique<ServiceHarness>();
        const QString error = service->start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanup() { service.reset(); }
};
