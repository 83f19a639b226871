#pragma once

#include "core/WireRecords.h"

namespace testing_support {

// A share link as the service lists it, with only what a test varies.
inline ShareItem sampleShare(const QString& id, bool active = true) {
    ShareItem item;
    item.id = id;
    item.slug = QStringLiteral("slug-") + id;
    item.isActive = active;
    item.createdAt = QStringLiteral("2024-05-01T10:00:00Z");
    item.updatedAt = item.createdAt;
    return item;
}

}  // namespace testing_support
