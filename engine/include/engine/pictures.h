// The pictures of a page: Bitmap objects and picture fields (DataStyle 3), from files along
// the form search path or from memory blocks of the print-manager document; metafiles turned
// into monochrome BMPs; the engine's temporary file names; fill-pattern files.
//
// File names come from field data: they are only ever opened and read as pictures, never
// executed or interpreted otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

constexpr int kTempNameRoom = 260;  // MakeTempFileName's buffer
constexpr int kPictureNameRoom = 256;

// --- Page output ------------------------------------------------------------------------
// Once per page and stack position: picture fields, QR codes, then Bitmap objects.
void D_Bitmap();
// The two passes of a writer that registers pictures with its form: pass 0 (from its
// FormRegistStart) the Bitmap objects of the registered form; pass 1 (from its Page_Out) the
// picture fields, the QR codes and the other Bitmap objects that print at this page part.
// D_Bitmap() is pass 1 without the two-pass routine's line per picture in the log.
void D_BitmapPass(int pass);
// Bitmap object `index` prints with the pages (true) or belongs to the registered form
// (false): the latter only when the build's form takes pictures (form_takes_pictures), the
// form has fText, fBox, fLine or fField objects (a form without them registers nothing to
// carry it) and the picture prints on every page part (its page-part flags hold no '0').
bool IsPagePicture(int index);
void ImageFieldsOut();
void BmpField(int field, int repeat, int height, int width, int own_size, int dpi_x, int dpi_y);

// --- Conversions ------------------------------------------------------------------------
// kind 1: Bitmap object index (its FileName is the name); kind 0: name (>= 256 bytes). 1 when
// converted: the name now holds the temporary BMP and width / height its size in dots.
int PreparePicture(int kind, int index, char* name, int* width, int* height, int from_memory,
                   int dpi_x, int dpi_y);
// 1 and the converted size (width rounded up to 32), or 0.
int MetafileToBmp(const char* source, int* width, int* height, const char* out_bmp, int dpi_x,
                  int dpi_y);
// A memory block (an engine memory block) saved to a temporary file whose name replaces name.
int SaveMemoryMetafile(char* name, void* block);
int SaveMemoryTiff(char* name, void* block);
// A memory picture image (a BMP) of the print-manager document: bfSize bytes, but never more
// than the block holds (a lying size field reads no further than the data). False: no memory.
bool CopyMemoryBmp(void* block, std::vector<uint8_t>* out);

// --- Temporary files ----------------------------------------------------------------------
// A new empty file "<folder><prefix><hex number><ext>" created exclusively (0600); the name is
// copied into buffer (kTempNameRoom bytes) and returned. The folder is the system's temporary
// folder, or for prefix "PDF" the folder the buffer already names. After a bounded number of
// names that cannot be created: null, buffer empty, status -33.
char* MakeTempFileName(char* buffer, const char* prefix, const char* ext);
// The same, keeping the file open: the descriptor (or -1) and the name.
int CreateTempPictureFile(const char* prefix, const char* ext, std::string* path,
                          const char* folder = "");
void DeleteTempPictures();
// Temporary pictures of the job (list A: Bitmap objects, list B: picture fields).
const std::vector<std::string>& TempPicturesA();
const std::vector<std::string>& TempPicturesB();

// --- Files ------------------------------------------------------------------------------
// 0 ok, 1 cannot open (also: not a regular file), 12 no memory (or larger than any picture).
int ReadWholeFile(const char* name, std::vector<uint8_t>* out);
// The same, and 99 for an empty file.
int ReadWholeFileLarge(const char* name, std::vector<uint8_t>* out);
// A picture that no reader takes (damaged, or no picture), named in the log on every
// back-end: a Bitmap object's message (with no display its log line) and no status, the
// object left out; a picture field's line and the status of a picture the stretch cannot read
// (-200), the field left out.
void ReportUnreadablePicture(bool field, const std::string& name);

// The two places a picture is looked for after the search path: the loaded form's folder,
// then the current folder, each with the name's base name and extension.
std::vector<std::string> PictureFallbackNames(const std::string& name);
// The first of the search path's answer and the fallback names that opens, else the search
// path's answer.
std::string PictureFilePath(const char* name);
// ReadWholeFile of PictureFilePath(name).
int ReadPictureFile(const char* name, std::vector<uint8_t>* out);
// The status text of a picture that could not be read (the codes above, and 99 for an
// unknown format).
const char* PictureReadErrorText(int rc);
// Pattern files of the Paintptn records to the writer's D_PatternXXXX.
void LoadPatternFiles();
// The same for the `count` records from `first` on (a writer that sends one pattern when a
// page first uses it).
void LoadPatternFiles(int first, int count);

// The built-in sample picture printed by picture fields during a test print (592 x 256).
const std::vector<uint8_t>& SamplePicture();

// Forgets the settings read once per load ([BitmapField] BaseSize).
void ResetPictureSettings();

}  // namespace engine
