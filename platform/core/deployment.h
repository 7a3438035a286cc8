#pragma once

#include <QByteArray>
#include <QString>

// The read-only deployment files under platform/trust/ (endpoint.txt, ca.txt,
// catalog_public.txt, mirror.txt). They are compiled in; an overlay folder
// given with --deployment DIR lets DIR/platform/trust/<name> take their place.
class Deployment {
public:
    explicit Deployment(QString overlay_dir = {});
    // Answers the bytes of the file, or an empty array when it is missing.
    QByteArray read(const QString& name) const;
    QString overlay_dir() const { return overlay_dir_; }

private:
    QString overlay_dir_;
};
