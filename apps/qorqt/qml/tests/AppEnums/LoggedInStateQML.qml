import QtQml

// Test copy of the app's enum module: the same names and values.
QtObject {
    enum Enum { Initial = 0, LoggedIn = 1 }
}
