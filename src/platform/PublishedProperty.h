#pragma once

#include <QObject>
#include <functional>
#include <utility>

namespace sorvandel {

// The setter of a model's published property: stores `value` in `field`, emits the property's own
// signal with the stored value, then the model's object-level `changed()`, in that order. It emits on
// every assignment, equal values included, as the models' observers expect. On the model's thread.
template <class Model, class Field, class Value, class Signal>
void publish(Model* model, Field& field, Value&& value, Signal signal) {
    field = std::forward<Value>(value);
    Q_EMIT std::invoke(signal, model, std::as_const(field));
    Q_EMIT model->changed();
}

} // namespace sorvandel
