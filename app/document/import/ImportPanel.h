#pragma once
// The import panel and its preview: the settings of the job in hand (filled from a job, written
// back into a job, its queue cell or its clip), the preview movie with its play button, time
// display, volume and frame steps, the in and out points, rotate/flip, the conversion destination
// and the advanced-settings sheet.
//
// The panel owns the job in hand, the conversion destination, the frame skip count, the
// advanced settings kept for the next group of jobs and its controls' pictures. It reads the
// source clips and the window's fonts through `Shared`, the conversion list's jobs, cells, selection
// and details window and the source bin's selection through their faces, and asks the window for
// the play buttons and the scrub slider's page (`ImportPanelHost`).
// It owns and wires the scrub slider, its play button and its in and out buttons; the edit room's
// player follows the slider too, through the host, which decides which page a move goes to.

#include "app/document/ControlText.h"
#include "app/document/import/ImportPanelJob.h"
#include "app/document/import/ImportPreview.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QDialog;
class QFont;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;
class QWidget;

namespace qb {
class MovieFrameSource;
class QBMovieView;
class ReelTimelineSlider;
class ZQSConvertItem;
class ZQSImportItem;
class ZQSWorkQueueThumbnail;
}  // namespace qb

namespace qb::document {

class ConversionJobs;
class ImportPanelHost;
class ProjectPageHost;
class ScrubFollowing;
class SourceBin;
struct ImportSelectionEffect;

class ImportPanel : public QObject, public ImportPanelJob, public ImportPreview {
    Q_OBJECT
public:
    // Where the conversion destination is remembered.
    static constexpr const char* kLastConvertDestinationKey = "quor.ZQS.LastConvertDestination";
    // The mount point of the volume the destination was chosen on: a destination missing because
    // its card is out is not made again on another volume.
    static constexpr const char* kLastConvertDestinationVolumeKey = "quor.ZQS.LastConvertDestinationVolume";

    // The form's widgets the panel drives.
    struct Widgets {
        qb::QBMovieView* movieView = nullptr;
        QPushButton* playPause = nullptr;
        QPushButton* previousFrame = nullptr;
        QPushButton* nextFrame = nullptr;
        QSlider* volumeSlider = nullptr;
        QPushButton* volumeDown = nullptr;
        QPushButton* volumeUp = nullptr;
        QPushButton* inButton = nullptr;
        QPushButton* outButton = nullptr;
        QLabel* inPointText = nullptr;
        QLabel* outPointText = nullptr;
        QLabel* frameTime = nullptr;
        QCheckBox* rotateFlip = nullptr;
        QPushButton* advancedButton = nullptr;
        QPushButton* browseDestination = nullptr;
        QLabel* destinationPath = nullptr;
        QLineEdit* fileName = nullptr;
        qb::ReelTimelineSlider* timeline = nullptr;
    };
    // What the panel reads of the window: the source clips (the bins') and the fonts made by the
    // window set-up (null before it), which the edit room's time fields share.
    struct Shared {
        const std::vector<std::shared_ptr<qb::ZQSImportItem>>& sourceItems;
        const std::unique_ptr<QFont>& frameTimeFont;
        const std::unique_ptr<QFont>& inOutFont;
        PlayPictures playPictures;
    };

    // Connects the panel's buttons, volume and frame steps. The edit room's player (`player`)
    // follows the scrub slider, which it is told the user holds and lets go.
    ImportPanel(Widgets widgets, QWidget& window, ProjectPageHost& page, ImportPanelHost& host, ConversionJobs& conversion,
                SourceBin& sourceBin, ScrubFollowing& player, Shared shared, QObject* parent = nullptr);
    ~ImportPanel() override;

    // The remembered destination folder, made when missing; the Movies folder when it cannot be
    // used. Part of the window set-up.
    void setUpConversionDestination();
    // The rotate/flip box's and the in and out buttons' pictures, taken from the form's: part of
    // the window set-up (the controls keep their own look before it).
    void setUpPictures();
    // The folder new jobs convert into.
    const QString& convertDestinationFolder() const override { return _convertDestinationFolder; }
    // The job in hand (null: none); set, it is taken as it is, the panel's controls untouched.
    const std::shared_ptr<qb::ZQSConvertItem>& currentSourceItem() const override { return _currentSourceItem; }
    void setCurrentSourceItem(std::shared_ptr<qb::ZQSConvertItem> job) override { _currentSourceItem = std::move(job); }
    // The advanced sheet was accepted without a job: the next jobs queued take it. A group queued
    // spends it, as does the window set-up.
    void setApplyToNextGroup(bool on) override { _applyToNextGroup = on; }

    // The preview movie's volume buttons and slider.
    void volumeDownClick();
    void volumeUpClick();
    void volumeChanged();
    // The movie volume last applied.
    double movieVolume() const { return movieVolume_; }
    // The in and out buttons (and their keys): the slider's mark at its knob (the other mark moved
    // to its end first when they would cross), then on the import page the job's and the import
    // row's point. Nothing at the slider's end the mark cannot take.
    void setInPointClick() override;
    void setOutPointClick() override;
    // The import page's halves of the in and out buttons, after the slider's marks were set.
    void setInPoint();
    void setOutPoint();
    void rotateFlipClick();
    // The conversion destination: a folder chosen in the open panel (a test answers it).
    void browseDestinationClick();
    // What an open panel's answer names as a folder: its own path when that is an existing
    // folder, else the path of the folder it was in; local paths, never URL text.
    static QString chosenFolder(const QUrl& chosen, const QUrl& directory);
    using FolderPanelHook = std::function<std::optional<QUrl>(QWidget* panel, QUrl* directory)>;
    static void setFolderPanelHook(FolderPanelHook hook);
    // The advanced-settings sheet.
    void advancedSettingsClick();
    void advancedScaleChange();
    void advancedSettingsDone(int tag);
    // Output-size tags that letterbox a source which is not 16:9.
    static bool offersSixteenByNine(int sizeTag, int width, int height);
    QDialog* advancedSettingsPanel();

    // Fills the panel from a job: its preview, slider, in and out points, the destination (first
    // made unique among the queue's jobs and the files on disk when asked), rotate/flip and the
    // advanced sheet. The job becomes the panel's.
    void fillImportPanel(const std::shared_ptr<qb::ZQSConvertItem>& job, bool uniqueFile = false);
    // Opens the job's preview (asking for a moved source file) and sets the slider and the in and
    // out time codes from the job; a preview that does not open leaves the view empty.
    void setMovieForConversion(qb::ZQSConvertItem& job);
    // Writes the advanced sheet into the job; with its queue cell, describes the job there, else
    // keeps the choices in the job's clip (and in the import row it came from).
    void setAdvancedSettingsFor(qb::ZQSConvertItem& job, qb::ZQSWorkQueueThumbnail* cell);
    // The in and out buttons: grey when their point is set; usable where the slider allows.
    void setInButtonUsed(bool inUsed, bool outUsed);
    void setInOutPointEnable();
    // The time code of a frame of the panel's clip, at the clip's rate (drop-frame at 29.97 and
    // 59.94); empty without a job.
    QString sourceTimeCode(std::int64_t frame) const;
    // Asks where a moved source file is now: an open panel over the path as stored, its
    // extension only. Nothing when cancelled.
    static std::optional<std::string> relinkMissingSource(const std::string& stored);
    // The panel's part of a new selection in the import or conversion list: the job in hand let
    // go, the panel's controls enabled as the selection allows, and the job the selection names
    // (a new one for a single import row) filled in.
    void applySelection(const ImportSelectionEffect& effect);

    // The preview: the movie shown (not owned: its clip keeps it), upside down as the rotate/flip
    // box says; its rate and ticks drive the play button and the time display.
    void setCurrentMovie(std::shared_ptr<qb::MovieFrameSource> movie);
    std::shared_ptr<qb::MovieFrameSource> currentMovie() const;
    void setFlipCurrentMovie(bool flipped);
    void setTimeDisplay();
    // The slider to a frame, as if the user had moved it there.
    void moveTimelineTo(int frame);
    // Movie time units per source frame of the preview (0 without one).
    std::uint32_t movieFrameTime() const { return _movieFrameTime; }

    // The viewer controls; the in and out buttons follow the slider.
    void setPlayControlEnable(bool enabled) override;
    // One frame back or forward in the movie.
    void revPressed();
    void fwdPressed();
    // The preview's rate along its doubling steps.
    void incrementPreviewPlayerSpeed() override;
    void decrementPreviewPlayerSpeed() override;
    // The preview stopped, its play button unchecked and showing Play.
    void stopPreview() override;
    // The slider's play head and marks, which a job queued from the panel takes; its play head put
    // at a frame, signalling as a move.
    int playHead() const override;
    std::int32_t inMark() const override;
    std::int32_t outMark() const override;
    void showFrame(int frame) override;
    // The file name field's text, the program's own (no edit is passed on).
    void showFileName(const QString& name) override;
    // The user holds the slider's knob; where the knob stands, 0 to 1 along the slider.
    bool scrubSliderHeld() const override;
    double scrubPosition() const override;
    // The preview's view, which full screen takes whole.
    qb::QBMovieView* preview() const override { return ui_.movieView; }
    // The panel's halves of the slider, play button and frame steps: the preview follows.
    // Answers whether the preview followed (it needs a job and a movie).
    bool scrubImportPreview();
    void playPausePreview(bool play);
    // The panel's play button shows `playing` (ControlText.h).
    void showPlaying(bool playing);
    void stepPreviewFrame(bool forward);

private:
    void connectControls();
    void applyMovieVolume();
    void showInOutPoint(bool in, std::int32_t frame);
    void updateSelectedJobThumbnail();
    void movieRateChanged(double rate);

    Widgets ui_;
    QWidget* window_;
    ProjectPageHost& page_;
    ImportPanelHost& host_;
    ConversionJobs& conversion_;
    SourceBin& sourceBin_;
    ScrubFollowing& player_;
    const std::vector<std::shared_ptr<qb::ZQSImportItem>>& _sourceItems;
    std::shared_ptr<qb::ZQSConvertItem> _currentSourceItem;
    QString _convertDestinationFolder;
    bool _applyToNextGroup = false;
    std::unique_ptr<QIcon> _checkboxOn, _checkboxOff, _inBlue, _inGray, _outBlue, _outGray;
    const std::unique_ptr<QFont>& _frameTimeFont;
    const std::unique_ptr<QFont>& _inOutFont;
    PlayPictures playPictures_;

    QPointer<QDialog> _advancedSettingsPanel;
    double movieVolume_ = 1.0;
    // The preview movie's play and tick signals, while it is the one shown.
    std::vector<QMetaObject::Connection> movieFilter_;
    std::int64_t _movieDuration = 0;
    std::uint32_t _movieFrameTime = 0;
    std::optional<std::int64_t> _lastPlayTime;
    // Only the user's moves of the slider are its action; the program's own settings of it are not.
    bool sliderUserMove_ = false;
};

}  // namespace qb::document
