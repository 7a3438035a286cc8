// Compiles, so activation accepts it, but its root is no visual item: a
// scene that cannot be shown.
import QtQml

QtObject {
    property string marker: "broken"
}
