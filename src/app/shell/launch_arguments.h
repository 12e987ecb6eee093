// The command line of a launch. Qt's application object takes its own
// options (-platform, -style...) out of the arguments it is given; every
// other argument names a file, and one that begins with "-" is an option
// the program does not take, which the user is told about. Before Qt sees
// them, the arguments that surely are files are set aside, each replaced
// by a stand-in that keeps its place: every argument after "--", and one
// that begins with "-" but names an existing file. So is a "-platform"
// whose value names no platform Qt has (Qt would stop the start there):
// the option is reported and its value is a plain argument.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace kelvo {

class LaunchArguments {
 public:
  // `arguments`: the whole command line, the program first. `platforms`:
  // the platforms Qt can start on (platformNames()); when empty, every
  // "-platform" is left to Qt.
  LaunchArguments(const QStringList& arguments, const QStringList& platforms);

  // What the application object is given.
  const QStringList& forQt() const { return forQt_; }

  struct Outcome {
    QStringList files;            // in the order given
    QStringList unknownOptions;   // as written ("-platform" with its value)
  };
  // The files and the options not taken, from the arguments Qt left
  // (QApplication::arguments() less the program).
  Outcome afterQt(const QStringList& left) const;

  // The platforms of the plugins found where Qt looks for them: its
  // plugin folder, QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH and a
  // "-platformpluginpath" of the command line.
  static QStringList platformNames(const QStringList& arguments);

 private:
  struct SetAside {
    QString text;
    bool option;  // an option reported, else a file
  };
  QStringList forQt_;
  std::vector<SetAside> setAside_;  // by the stand-in's number
  QStringList afterDashes_;   // the files after "--"
};

// The line the standard error gets for an option the program does not take.
QString unknown_option_text(const QString& option);

}  // namespace kelvo
