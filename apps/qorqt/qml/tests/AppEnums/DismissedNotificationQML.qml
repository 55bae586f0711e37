import QtQml

QtObject {
    enum Enum { Shutdown = 0, MinimumVersion = 1, NoInternet = 2 }
}
