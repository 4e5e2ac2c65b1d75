// One owning wrapper for GObject references: unref on destruction, copies deleted.
#pragma once

#include <glib-object.h>

#include <memory>

namespace ostrelle::shell {

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace ostrelle::shell
