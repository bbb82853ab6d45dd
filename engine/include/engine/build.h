// The engine builds: what a family of back-ends does differently from the engine's reference
// build, in one table. Where the difference is data it is a field the page loops, the job
// signal, the stack output and the print manager read; where it is code it is a hook the
// engine calls at a fixed point (null: the reference build's step, nothing more).
//
// Each family build is defined once, in the engine (engine_state.cc, src/build_<family>.cc),
// and FindBuild knows it by name; a back-end names its build in its BackendDescriptor
// (engine.h) and states its few deltas there: a copy of the family row with the fields it
// changes (its writer's hooks among them), its verbs, its writer. What is the writer's own
// (its step for a loaded form) is in its operation table (engine/writer.h), and its packet
// framing is an output stage it pushes for its job (engine/output_stage.h), so a family row
// names no writer. Nothing in a build is changed after the back-end has
// registered.
//
// The defaults of every field are the reference build (the build of xeroxout).
#pragma once

#include "engine/stack.h"

namespace engine {

struct VerbOverride;  // engine/engine.h
struct FieldRecord;   // engine/tables.h
struct PmCounts;      // abi/print_manager_blocks.h
struct PmTableSet;

// --- Variant slots ---------------------------------------------------------------------------
// Each engine routine that families do differently is a slot, in the manner of a method
// table: the engine provides a few variants of it, a build picks one per slot and states the
// slot's data (the fields beside it). A family that needs another variant adds it here and in
// the routine, never a test of its name. The dot family's variants join with its issue.
//
//   slot (its routines)                              variants
//   page_loop.routine (BatchOutput, TestPrint)       reference, newer, ESC/Page
//   stack.output (StackOutput), stack.first          reference, newer, ESC/Page, screen
//     (StackOutputFirst)
//   job_signal.routine (Start_End_Signal, the        reference, newer, ESC/Page
//     job-end verbs)
//   pm.routine (the print manager's page steps:      reference, ESC/Page
//     PmStartDocument, PM_SetDataPtrs,
//     PM_PutOnePage)
//   verbs.routine (the family's rows of the          reference, ESC/Page, screen, dot,
//     command interpreter's verb table)               dot printer
//   form_load (the form reader's options)            data and hooks only: each option
//                                                    changes one rule of the reader (and
//                                                    of its counter), none a routine
// A variant is what the routine does as a whole; the fields beside it are its data and its
// hooks, which any variant reads.
// (The variants: engine/variant.h.)

// The page loops (BatchOutput, TestPrint) and the command interpreter.
struct PageLoopVariant {
  // kReference, kNewer (the writer's page brackets) or kEscPage (every document complete:
  // with document_per_batch, STD_Init and FormRegistStart run in every batch's document, not
  // only after a READ, so a document printed alone, or after another job, carries the
  // printer's set-up and its form).
  Variant routine = Variant::kReference;
  // [Emulate] Output "Screen" (read at every test, any case) leaves out the paper reduction
  // around pages (GetReduceSizeInfo, SizeSave ... SizeFree), and the stacking: STKM's mode
  // is forced to 0 after it is set, STKP and STKD do nothing.
  bool screen_output_test = false;
  // The page loops ask the print manager (PM_IsUsePM) and start its document at the first
  // page part; false: they never do (the back-end's own print-manager steps do the rest).
  bool asks_print_manager = true;
  // The writer's STD_End after every page part (the engine), or once after all parts and
  // copies of a page and once at the end of a stack output (false).
  bool std_end_per_part = true;
  // Commands, data lines and held pages are recorded into the print manager's Comout
  // stream while it is in use; false: this back-end has no Comout stream.
  bool comout_stream = true;
  // TestPrint copies the test data into the input slots too, so they stay the page's input.
  bool test_data_as_input = false;
  // StartDocument (SpoolMethod 0) starts a document on the back-end's own printer; false: the
  // back-end writes its own files and never opens one.
  bool printer_document = true;
  // Outside job spool mode every batch (BatchOutput, TestPrint) is a spool document of its
  // own: StartDocument before the writer's set-up, EndDocument after the last copy. False: no
  // loop opens one (the writer's Page_Out frames its pages).
  bool document_per_batch = false;
  // STD_Init runs before the pages of every batch, as STD_End runs after them: a writer whose
  // STD_End releases what STD_Init set up (a printer used page by page) sets it up again for
  // the next page. False: only for the first batch, a new form and the documents above.
  bool setup_every_batch = false;
  // RPDL's page-setting judge, asked where STD_Init is due (a form was read, the writer not yet
  // set up): true sends STD_Init, false leaves the printer's set-up as it is (the set-up
  // counts as done either way). Null: STD_Init whenever it is due.
  bool (*setup_judge)() = nullptr;
  // RPDL's second registration: asked by a batch that did not register the form for a READ,
  // a first batch or a document of its own (it may have re-registered it after a Page line's
  // switch); true registers the form again (the job's preload has run and the printer holds
  // no stored number for it). Null: never.
  bool (*register_again)() = nullptr;
  // RPDL's form store ("/{FRMW}/", form-store mode 2), asked as TEST begins: true registers
  // the form on the printer without printing a page: no test data are filled in, and outside
  // the print manager no page part is output between the writer's FormRegistStart and its
  // FormRegistEnd (the form's part count is left as it is). Null: never.
  bool (*test_registers_only)() = nullptr;
  // Such a test, right after its FormRegistStart: the writer's store state for the end of
  // the registration (RPDL: its cache value, and the form number on a printer of kind 1).
  void (*test_registered)() = nullptr;
  // pcl5out, under the writer's page brackets in job spool mode: a batch of a continued form
  // whose next form an overflow loaded, or whose series page is not open yet, only registers
  // the form inside the open spool document (FormRegistStart), so the job header is never sent
  // twice in one document. False: it closes the page and opens the writer again (Page_End(0),
  // STD_Init, FormRegistStart, Page_Start(0)).
  bool continued_form_registers_only = false;
  // pcl5out, under the writer's page brackets outside job spool mode: each batch's document
  // closes the writer's job itself (Page_End(0), BatchEnd) before it ends, so every document
  // is a complete printer job and the job end opens no document of its own. False: the job
  // stays open across documents and the job end closes it in a last document.
  bool batch_document_closes_job = false;
  // The paper reduction: GetReduceSizeInfo before the writer's set-up, and SizeSave, SizeExc
  // ... SizeRestore, SizeFree around the set-up and around every Page_Out of a page part and
  // copy, so the overlay and each page are written scaled to the output paper and the objects
  // are at their form sizes again between pages. False (the dot family's loops): no reduction;
  // fmlbpout, and satoout that carries its page loop, keep it.
  bool paper_scaling = true;
  // The Move objects of each page part (MoveFieldData) when KyGetFieldBuffer reports no data
  // keyed in during preview. False (the dot family's loops): none; fmlbpout and satoout keep
  // them.
  bool part_moves = true;
  // The banner page ([Banner] BannerFlg): before the job or after it. False (the dot family):
  // no banner page is ever printed.
  bool banner_page = true;
  // Outside the print manager a page prints its first page part only (the dot family's
  // printers have one sheet per page); with it, every part goes to the stored page.
  bool first_part_only_without_pm = false;
  // TestPrint prints one page part, gives every occurrence of a picture field this text (its
  // file name; null: picture fields stay empty) and sets the field count back to the form's
  // own afterwards (the dot layer's pseudo-fields are dropped).
  bool test_one_part = false;
  const char* test_picture_text = nullptr;
  // "/{EOFD}/" of a page that received no field data prints the page all the same when the
  // form holds a picture (Bitmap object), so its pictures and fixed parts come out.
  bool eofd_prints_pictures = false;
  // "/{EJCT}/" marks a new form: the next page sets the writer up and registers the form
  // again (the dot printers' eject ends the sheet series the set-up began).
  bool eject_marks_new_form = false;
  // The picture names the print manager supplied (KyGetBmpFileName per picture-field slot):
  // the list is freed (KyGetBmpFileName(-1)) after the page when any slot had a name. False:
  // only when the last slot asked had one.
  bool bmp_names_freed_after_any = false;
  // The failure a page's output set (EOFD, an RPID overflow) stays the command's status over
  // the form switch that follows the page (KySetForm mode 3, which starts the engine afresh,
  // and the FDID after it). False: the switch's status replaces it.
  bool page_status_kept_over_form_switch = false;
};

// The job signal (Start_End_Signal) and the job-end verbs.
struct JobSignalVariant {
  // kReference: D_JobEnd(type) for every type but 2. kNewer: the page brackets' job signal
  // (the job end sends Page_End(0), BatchEnd and the banner after the job before the writer's
  // job end, a last document of its own outside job spool mode; the job start and a printer
  // switch send no job end). kEscPage: the writer's job end only for a job that produced
  // output (at the job end and at a printer switch, never at the job start), and with
  // [Banner] BannerTiming not 0 the banner page at the job end before it (in a document of its
  // own outside job spool mode, so it is always flushed).
  Variant routine = Variant::kReference;
  // The reference job signal sends the writer's D_JobEnd(type) at the job start and the job
  // end; false (NPDL, whose writer has no job end): the job start sends the writer nothing,
  // the job end the banner after the job (a document of its own outside job spool mode), the
  // pending record, then the writer's DuplexJobEnd.
  bool writer_job_end = true;
  // "/{ENDDOC}" sends the writer's job end (D_JobEnd(2)) before the print manager's.
  bool enddoc_writer_job_end = true;
  // csvout: "/{ENDDOC}" sends the writer's job end (D_JobEnd(2)) after the print manager's
  // steps (its job end and set-up), so the file is closed once the document is.
  bool enddoc_writer_job_end_after = false;
  // CAPPL, with the ESC/Page job signal: the writer's job end at the job end always runs, also
  // for a job without output (the switch back to the former emulation), in a document of its
  // own outside job spool mode.
  bool writer_job_end_always = false;
  // The ESC/Page job signal's printer switch after output sends the writer's D_JobEnd(2);
  // false (RPDL): it flushes the pending record and sends the writer nothing.
  bool writer_job_end_at_switch = true;
  // The ESC/Page job end prints the banner after the job (BannerTiming not 0) also for a job
  // without output while the print manager is in use (RPDL tests neither); false: only
  // after output or without the print manager.
  bool banner_without_output_test = false;
  // The ESC/Page job end's writer job end after output is a document of its own outside job
  // spool mode, and flushed in job spool mode (RPDL: its job end follows the last page's
  // document); false: it goes into the pending record. The writer's emulation switch
  // (WriterOps::SwitchesEmulation) follows it the same way, at the job start too.
  // RPDL's type-0 reset of its form-store state is its descriptor's after_job_signal, which
  // runs after all of this.
  bool writer_job_end_own_document = false;
  // The writer's JobEndOnSwitch at the signal types whose bit (1 << type) is set, only for a
  // job that produced output when `after_output_only`: a document of its own outside job
  // spool mode, into the open document (flushed) in job spool mode. PRESCRIBE: the leave
  // sequence at a printer switch after output.
  struct OwnDocumentJobEnd {
    unsigned types = 0;
    bool after_output_only = true;
  } own_document_job_end;
  // Under writer page brackets the job end sends the writer's D_JobEnd(1) after the page end
  // and the banner; false: the batch end (BatchEnd) is the writer's whole job end.
  bool brackets_writer_job_end = true;
  // Under writer page brackets outside job spool mode too, the job end closes the page (in a
  // last document) only when a batch opened the writer since the job start; else it sends
  // nothing and opens no document.
  bool brackets_end_needs_open_job = false;
  // The job end releases the QR-code library; false (the dot family, which has no QR output
  // and never loads it): nothing to release.
  bool releases_qr = true;
  // The dot printers: the writer's end-of-job step (PC-PR201: the parameter reset; ESC/P: the
  // end emulation bytes and the emphasis line buffer released), after the reference job end's
  // D_JobEnd(1) and before the job spool mode's flush. Null: none.
  void (*writer_end_step)() = nullptr;
};

// The form reader, the merge forms and the paper reduction settings.
struct FormLoadVariant {
  // After a read the form's colour sections are read (engine/colour.h), the colour switch is
  // settled from the Page line's token 25, fixed items whose colour changes from page to page
  // move onto the page, and merge forms bring their colour rows. false: no colour rows, the
  // switch is 0 after every load.
  bool colour_rows = false;
  // The writer's base clip offset (SetBaseClipOffset) is taken out of the vertical print
  // adjustment of the Page and NewAdjust lines and of the adjust files.
  bool adjust_less_base_clip = false;
  // A merge form of one or more parts must have as many as the main form; false: it may
  // have fewer (its masks are padded).
  bool merge_parts_equal = false;
  // [Printer] ReduceFunc is read even without ReduceSize; "2" resizes a form by its reduce
  // type (1: B4, 2-4: A4), "OFF"/"0" (exact case) turn reduction off and any other value is
  // absolute reduction. false: every value but empty, "ON" and "1" turns it off.
  bool reduce_func_modes = false;
  // A Box with a fill pattern stays a Box record (drawn on every page), never an overlay box;
  // the reader and its counter (GetShosikiInfo) share the rule.
  bool filled_box_on_page = false;
  // NPDL: the printer form holds only plain rules, so only they stay overlay items; the
  // others go on the page (drawn on every page, print mask all '1'). A Box is an fBox only
  // with line kind 0, a width other than 1, no fill, no cut corners and width unit 0; an fBox
  // of another line kind or a width unit is a Box; an fLine of another line kind, width 1 or a
  // width unit is a Line; an fText written vertically or turned is a Text. The reader and its
  // counter share the rule (StoredKind, form_internal.h).
  bool plain_overlays_only = false;
  // NPDL: an fText never writes vertically and never turns a character (its pitch and the
  // vertical-writing table read its direction and angle as 0); the ones that would are page
  // Texts under plain_overlays_only.
  bool upright_form_texts = false;
  // A successful READ turns the eject switch on (DEJT's flag); false: READ leaves it as it was.
  bool read_sets_eject_switch = true;
  // With [Printer] CheckFontKind on, an ANK typeface (the HanFont of Text, fText, Field and
  // mField lines) of this value or more is read as 0. RPDL's writer has seven (0 to 6).
  int ank_typeface_limit = 2;
  // The Page line's tray is kept as read; false: a tray outside 0 to 4 is replaced by 0 with
  // its log line. RPDL keeps it: its writer maps every tray through its paper-source map.
  bool page_tray_kept = false;
  // GetPaperSizeTransfer as the reference build has it: [Printer] ReduceFunc "2" (the
  // form's reduce type picks the paper) reduces nothing.
  bool reference_paper_transfer = false;
  // The dot family: "fBox", "Move" and "QRCode" lines are passed over like comments (no overlay
  // box, Move object or QR code is read), and the counter still counts them, so the tables are
  // never smaller than what the reader stores. One classification serves both (SkippedKind,
  // form_internal.h). AllocInitialize makes no Move or QR-code table.
  bool skips_fbox_move_qr = false;
  // The ten spare records of the Line count (the dot family: none; the operations that add
  // lines grow the table themselves).
  bool line_spares = true;
  // After the merge, before the report layout: the build's step for a loaded form.
  void (*form_loaded)() = nullptr;
  // A read of a form definition (READ, a merge form, the main form's reload) begins: the
  // name as it was given.
  void (*read_start)(const char* form_name) = nullptr;
  // An Image line of the form (the engine reads nothing of it): its token count; the tokens
  // are in the tokenizer's buffers (form.h: pSepaStr, iNumValue), token 0 the kind name.
  void (*image_line)(int tokens) = nullptr;
};

// The report layout's run-time items (frames, boxes over Records, lines cut from boxes, the
// separators of repeated copies) in the colour build: which colour rows they carry. false:
// none is given (their rows stay 0, as in the monochrome builds, which never read them).
struct LayoutVariant {
  // A Record's or SubForm's frame (a Box of frame kind 1, the Lines of kind 2) and the Box
  // that covers a Record take their owner's frame row (outline, lines) and fill row.
  bool frame_colour_rows = false;
  // A Line cut from a Box side takes the Box's line colour row.
  bool line_from_box_colour_row = false;
  // The separator lines between repeated copies share one new row of palette 0 on every page
  // part, whatever colours the form's items have.
  bool separator_palette_zero = false;
  // The dot family's label field count (engine/work_tables.h) follows the Field count: set to
  // the form's own after a read and by RestoreFormParts, raised by CopyParts and by
  // ExpandFieldTables in its modes 1 and 2.
  bool label_field_count = false;
  // The number of stack positions (parts) the layout works with; null: the current Page
  // record's, which a stored page of the print manager may have replaced.
  int (*stack_count)() = nullptr;
};

// Field text and the attribute items that carry colour.
struct FieldVariant {
  // The free width of a field (its width less Keta characters) may go negative for every
  // alignment but spread (4), whatever the field's minus flag: characters too wide for the
  // field close up to stay within it. False: it is raised to 0 unless the flag is set.
  bool negative_pitch = false;
  // Palette (24) gives the field a colour row of its own while the colour switch is on, an
  // UnderLine value takes a fourth number (the line's palette), and PaintField reads Paint
  // (25). False: 24 and 25 have no effect and an UnderLine value has three numbers.
  bool colour_attributes = false;
  // csvout: FieldsOut hands every occurrence of a printable field to D_FieldSub, empty ones
  // too (the writer decides whether an empty value is written). False: only occurrences with
  // data text.
  bool empty_occurrences_to_writer = false;
  // ATTR/ATTN accept Palette (0-15 when a number), Paint (palette 0-15, density 0-100, kind 1
  // or 2) and an UnderLine palette (0-15). False: Palette and Paint are refused with -122.
  bool colour_attr_check = false;
  // The dot family's text layout (GetFieldMojikanPitch of a Field): the centring offsets start
  // at 0; every alignment but the plain one leaves its aligned text in the data slot of the
  // field's own index too (after the layer's rebuild each occurrence owns that slot); a spread
  // horizontal text's spacing is halved (its text output adds it twice); a text wider than
  // its field gets no spacing at all.
  bool dot_text_layout = false;
  // The dot layer: true while the item printed is vertical and its pass mark is clear; the
  // layout then only fills a "*" numeric field with Keta asterisks and leaves the spacing as
  // the caller had it. Null: never.
  bool (*vertical_outside_pass)() = nullptr;
  // The link pass passes over rule and box pseudo-fields (DataStyle 4 and 5) as it does
  // barcodes.
  bool link_skips_rules = false;
  // The record ScaleByFieldRatio reads a field's repeat percentage from (the dot layer's
  // rebuild copy while its pass mark is set). Null: the field itself.
  const FieldRecord* (*ratio_record)(const FieldRecord* field) = nullptr;
};

// Barcode fields of the raster road.
struct BarcodeVariant {
  // A generator error sets no status: the barcode still goes to the writer, which marks an
  // empty one (nothing rendered) over its area; the generated module widths are not checked.
  // False: -70, -72 or -71 and the barcode is skipped.
  bool errors_drawn = false;
  // The generator's line ("GetBarCode()=...") after every call of a barcode field; false:
  // only after a call that failed.
  bool log_every_call = false;
  // A barcode's length and height become dots through the writer's scaling alone, at every
  // resolution; false: at 300 dpi they are first taken to 300 dpi (Conv400To300).
  bool writer_scales_only = false;
  // Lengths and heights (1/400 inch) go to the barcode resolution at any resolution
  // (Conv400To300 at 300, x resolution / 400 truncated otherwise; false: only at 300, the
  // writer's ScaleBarcodeX/Y elsewhere), and the fraction of a repeat offset of barcodes and
  // picture fields goes through Conv400To300 before it is added.
  bool sizes_at_resolution = false;
  // At a barcode resolution of 240 the lengths and heights go through Conv400To240 (rounded)
  // first: RPDL's 240-dpi mode. False: as the other fields say.
  bool sizes_rounded_at_240 = false;
  // The extra offset of a repeat (ScaleByFieldRatio) of barcodes, postal barcodes and picture
  // fields is added in 1/400 inch, like the position and the repeat pitch it is added to,
  // whatever the size rule (fmlbpout, and pcl5out and capplout that carry its steps). False:
  // it follows sizes_at_resolution (through Conv400To300 when that is set).
  bool repeat_offset_form_units = false;
};

// The print manager's page steps: PmStartDocument stores a page, PM_SetDataPtrs installs a
// stored page's tables, PM_PutOnePage prints it.
struct PmPageVariant {
  // kReference: PM_SetDataPtrs takes the stored page's form name as the current form name.
  // kEscPage: the name of the last READ stays (the page printers look their settings and
  // stored forms up by the form they read).
  Variant routine = Variant::kReference;
  // InitPrinter sets up the print manager (PmInitialize); false: only the back-end's own
  // steps do ("/{ENDDOC}", PM_SetUseSaveMode).
  bool initialize_at_init = true;
  // PM_SetDataPtrs replaces a stored tray outside 0 to 4 by 0, with its log line; false: the
  // tray is kept as stored (RPDL: its writer maps every tray through its paper-source map).
  bool tray_check = true;
  // PM_SetDataPtrs first switches on the print-server state of "/{USE PRSVR}/": the stored
  // page's link fields are spread as on a print server. False: the state stays as it is.
  bool print_server_state = false;
  // PM_SetDataPtrs, once the stored page is installed, with the set's form name: RPDL reads
  // its writer's settings again and looks the form's stored number up (the page may come
  // from another job).
  void (*page_set)(const char* form_name) = nullptr;
  // PM_PutOnePage, after the page was output: true when the page's tables now belong to the
  // back-end (a preview keeps them); they are not freed, the form counts as not loaded and
  // the answer is 0, also after a cancel.
  bool (*page_kept)() = nullptr;
  // PmStartDocument hands the barcode element block on and PM_SetDataPtrs takes a stored one
  // over; false: none either way (writers that take no module widths from the form).
  bool barcode_block = true;
  // PM_SetDataPtrs, once the stored page's tables, buffers and own counts are made: the
  // back-end's tables for it (the dot layer's work tables, its label counter and counts).
  // False: memory is short, the answer is -1.
  bool (*page_tables)(const PmCounts& counts) = nullptr;
  // PM_PutOnePage, right after the page was output: the back-end writes the addresses of the
  // tables it may have moved (grown) into the caller's set. The tables then stay until the
  // next PM_SetDataPtrs or DeAlloc, so every address the set names is live.
  void (*page_written_back)(PmTableSet* set) = nullptr;
};

// The family's rows of the command interpreter's verb table: its own actions of engine verbs,
// resolved before the writer's and the back-end's rows (which win for the same verb).
struct VerbTableVariant {
  // kReference: none, the engine's actions. kEscPage: "/{XATR ", "/{DEJT}/" and "/{DEJT "
  // accepted, doing nothing (they are the PostScript writer's). kScreen: "/{EJCT}/" prints
  // only the pending repeated copies, "/{RIDC n}/" checks the repeat number of an overflow
  // run, "/{PVSP n}/" sets the preview-spool flag.
  Variant routine = Variant::kReference;
};
// The rows of a verb table variant (null and 0 for kReference).
const VerbOverride* FamilyVerbs(Variant routine, int* count);

struct EngineBuild {
  // The family: "reference" (xeroxout), "newer" (lips4out and the colour page printers),
  // "newer-pcl5" (the newer loops as pcl5out keeps them), "lips3" (lips3out), "pcl5"
  // (pcl5out), "escpage"
  // (escpageout and the page printers that carry its functions), "screen" (pdfout), "gdi"
  // (gdiout), "csv" (csvout), "ps" (psout), "dot" (the dot-impact and label back-ends),
  // "colorpage" (colorpageout), "prescribe" (prescribeout), "fmlbp" (fmlbpout), "sato"
  // (satoout), "cappl" (capplout).
  const char* family = "reference";

  // --- Data --------------------------------------------------------------------------------
  PageLoopVariant page_loop;
  // How the stacked pages are framed (engine/stack.h).
  StackOutputParams stack;
  FormLoadVariant form_load;
  LayoutVariant layout;
  FieldVariant field;
  BarcodeVariant barcode;
  JobSignalVariant job_signal;
  PmPageVariant pm;
  VerbTableVariant verbs;
  // Image fields take only 1-bit BMP pictures: a BMP of more bits per pixel goes to the
  // monochrome stretch as it is and fails with -200 (the BMP a conversion made of a JPEG,
  // PNG or TIFF is reduced all the same); false: every depth is reduced to 1 bit.
  bool image_field_mono_bmp_only = false;
  // [BitmapField] BaseSize keeps a picture field's size as dots only for the picture's own
  // size (sizing mode 1) off the screen: a field's size is always scaled to the resolution.
  // False: BaseSize keeps every picture field's size as it is.
  bool base_size_own_size_only = false;
  // The engine hands pictures, barcodes and QR codes to the writer at their place plus the
  // page's print adjustment (writers that place each item themselves). False: at their own
  // place, the writer moving its whole page origin by the adjustment (PDF, PostScript, GDI).
  bool items_at_adjusted_place = false;
  // Pictures named ".JPG"/".JPEG"/".PNG" (and picture-field files with the PNG signature) are
  // converted to BMP before the metafile test (the newer build).
  bool jpeg_png_pictures = false;
  // Pictures that are BMPs of more than one bit print in colour through the writer's
  // D_Bitmap2 (engine/colour_bitmap.h) where the writer has one: scaled by ScaleColorBitmap,
  // a picture the scaler refuses sets the stretch status and prints nothing. False (or no
  // D_Bitmap2): every depth is reduced to 1 bit.
  bool colour_bitmaps = false;
  // RPDL's edition mode: true when the form registered on the printer takes the pictures
  // that print on every page part, so they are sent once with the form, not with every page
  // (engine/pictures.h: IsPagePicture, D_BitmapPass). Null: every picture prints with the
  // pages.
  bool (*form_takes_pictures)() = nullptr;
  // Glyph images (RenderGaijiGlyph). Null: only user-defined and IBM-extension codes are
  // drawn, in the [GaijiFontName] faces. A QZREPORT.INI section (RPDL: "TAVEL", for the
  // characters its printer does not hold): every code is drawn, the others in that section's
  // Font0 / Font1 face (empty by default), and a glyph that is not bold at its FontWeight
  // (default 400); read once, with the first glyph.
  const char* glyph_font_section = nullptr;

  // InitPrinter calls the writer's InitPrinterXXXX; false (the dot family, fmlbpout, satoout):
  // the writer sets up in its STD_Init.
  bool writer_init_printer = true;
  // The writer's InitPrinterXXXX runs just before [Printer] TakeOverTray is read (NPDL), after
  // the buffers and the total-page command; false: last, after TakeOverTray.
  bool writer_init_before_take_over_tray = false;
  // The dot family's work tables (engine/work_tables.h): made at AllocInitialize with the
  // label counter set to 0, freed at DeAlloc after the writer's DeAlloc_LP. Their growth with
  // the Field table is the build's field_tables_grown (GrowWorkTables).
  bool field_work_tables = false;

  // --- Hooks (null: nothing at that point) -------------------------------------------------
  // The bytes that leave the output stages (engine/output_stage.h: a writer's packet framing),
  // before they become print-buffer records; true: the hook took them and no record is made of
  // them (the byte tests capture the stream here, framing included).
  bool (*route_print_buffer)(int length, const void* bytes) = nullptr;
  // AllocInitialize, right after the tokenizer's separator buffers are made.
  void (*after_separator_buffer)() = nullptr;
  // InitPrinter, right after the line buffer (PrintBuff) and the print buffer are made.
  void (*after_print_buffer)() = nullptr;
  // DeAlloc, right after the tokenizer's separator buffers are freed.
  void (*at_dealloc)() = nullptr;
  // The end of every BatchOutput that printed or dropped a page (after the layout restore).
  void (*after_batch)() = nullptr;
  // The dot family: the Field table and the slots grew by `fields` and `slots` (the report
  // layout's copies, or the pseudo-fields the family's layer adds to the engine's tables), so
  // the writer's work tables grow with them; false fails the growth (-10).
  bool (*field_tables_grown)(int fields, int slots) = nullptr;
  // The calc and edit passes ask it for each field whose formula would run: true leaves the
  // field's output text as it is (a preview's recalculation keeps the totals it made).
  bool (*formula_skip)(int field, bool edit_pass) = nullptr;
  // psout: asked by BatchOutput and the stack output before a page's copies: true when the
  // engine prints each page part as often as the page's copy count, false when the printer
  // makes them (one pass).
  // Null: the engine's copy switch (SetEngineCopySwitch) decides.
  bool (*engine_makes_copies)() = nullptr;
  // psout: the width (1/400 inch) a ruled line next to a painted field counts with, from the
  // line's width value and its unit flag (WidthDirect), so the paint stays inside the rulings
  // as the writer draws them. Null: the painter's own rule (engine/src/paint_field.cc).
  int (*paint_edge_width)(int width, int direct) = nullptr;
};

// The reference build: every field at its default.
const EngineBuild& ReferenceBuild();
// The newer build of the page printers: colour rows, the base clip offset, the newer merge
// and reduction rules; its colour rows added by page data are dropped after each batch.
const EngineBuild& NewerBuild();
// The newer build's loops as pcl5out keeps them (build_newer_pcl5.cc), carried by lips3out:
// no colour rows to trim, the reference paper transfer, the batch end as the writer's job end
// and the job end only for a job the writer opened.
const EngineBuild& NewerPcl5Build();
// The LIPS III build, carried by lips3out (build_lips3.cc): the newer-pcl5 build in
// monochrome (no colour rows, pictures and image fields at one bit).
const EngineBuild& Lips3Build();
// The PCL5 build, carried by pcl5out (build_pcl5.cc): the newer-pcl5 loops with a continued
// form only re-registered in job spool mode, the ESC/Page first stacked page, and every batch
// document outside job spool mode a complete printer job.
const EngineBuild& Pcl5Build();
// The ESC/Page build, carried by most page-printer back-ends (build_escpage.cc): a spool
// document per batch, every document complete, the writer's job end only after output, the
// banner after the job, filled boxes on the page, the stack output in documents of its own,
// the verbs of the PostScript writer doing nothing.
const EngineBuild& EscPageBuild();
// The screen build, carried by pdfout and gdiout (build_screen.cc): the paper reduction and the
// stacking left out on screen output, STD_End once per page, the writer's own documents, the
// test data kept as input, the stack output of the screen writers, the eject that prints only
// pending repeated copies, RIDC and PVSP.
const EngineBuild& ScreenBuild();
// The GDI build, carried by gdiout (build_gdi.cc): the screen build with STD_Init before every
// batch, READ leaving the eject switch alone, colour rows and attributes, drawn barcode errors.
const EngineBuild& GdiBuild();
// The CSV build, carried by csvout (build_csv.cc): the ESC/Page build with the engine's job
// signal, every field occurrence to the writer (empty ones too), the writer's job end after
// the print manager's at "/{ENDDOC}", and no printer document.
const EngineBuild& CsvBuild();
// The PostScript build, carried by psout (build_ps.cc): the reference loops with colour rows
// and the colour field attributes, the rows page data adds dropped after every batch and
// stack output, copy separators in palette 0.
const EngineBuild& PsBuild();
// The dot build, carried by the dot-impact and label back-ends (build_dot.cc): a spool document
// per page, every copy by the loop, the first part only, no banner, reduction, Moves or QR
// codes, pictures printed without data, the test page of one part, no overlay boxes, Moves or
// QR codes read, no writer initialisation at InitPrinter, STKM/STKD/XATR/DEJT doing nothing and
// the writer's paper feed.
const EngineBuild& DotBuild();
// The dot printers' build, carried by pr201out and escpout (build_dot.cc): the dot build with
// BIND doing nothing and the writer's end-of-job step after the job end.
const EngineBuild& DotPrinterBuild();
// The NPDL build, carried by npdlout (build_npdl.cc): the ESC/Page build with the reference
// job signal without the writer's job end, plain rules only in the printer form, upright form
// texts.
const EngineBuild& NpdlBuild();
// The colour ESC/Page build, carried by colorpageout (build_colorpage.cc): the ESC/Page build
// with the newer build's colour rows, colour attributes, colour pictures and merge rule (a merge
// form of another part count is left out), the rows page data adds dropped after every batch and
// stack output.
const EngineBuild& ColorPageBuild();
// The PRESCRIBE build, carried by prescribeout (build_prescribe.cc): the ESC/Page build with
// the reference form reader, the writer's job end at "/{ENDDOC}" and, at a printer switch
// after output, the writer's leave sequence in a document of its own.
const EngineBuild& PrescribeBuild();
// The FM-LBP build, carried by fmlbpout and satoout (build_fmlbp.cc): the dot build's page
// flow with the paper reduction, the Move objects of every part, the form's own part count and
// QR codes; the ESC/Page verbs, test page and stacked pages; no writer job end; repeat offsets
// of barcodes and pictures in 1/400 inch.
const EngineBuild& FmlbpBuild();
// The RPDL build, carried by rpdlout (build_rpdl.cc): the ESC/Page build with STD_Init only
// after the page-setting judge reports a change (engine/page_setting_judge.h), the eject that
// sets the writer up again, the job end and the emulation switch in documents of their own,
// nothing to the writer at a printer switch, the stored page's tray kept.
const EngineBuild& RpdlBuild();
// The SATO build, carried by satoout (build_sato.cc): the FM-LBP build with the writer's job
// end at the job start and the job end.
const EngineBuild& SatoBuild();
// The CAPPL build, carried by capplout (build_cappl.cc): the ESC/Page build with the writer's
// job end (the switch back to the former emulation) at every job end, with or without output,
// in a document of its own outside job spool mode.
const EngineBuild& CapplBuild();
// A family build by its name ("reference", "newer", "newer-pcl5", "lips3", "pcl5", "escpage",
// "screen", "gdi", "csv", "ps", "dot", "npdl", "colorpage", "prescribe", "fmlbp", "rpdl",
// "sato", "cappl"); null for an unknown name.
const EngineBuild* FindBuild(const char* family);
namespace detail {
// Set by RegisterBackend (engine_state.cc); the reference build until a back-end registers.
extern const EngineBuild* g_build;
}  // namespace detail
// The build of the registered back-end (its descriptor's build, else the reference build).
// Inline: the page loop and every field call ask for it. A descriptor names its build when it
// registers; a build changed afterwards is seen, another build named afterwards is not.
inline const EngineBuild& Build() { return *detail::g_build; }

}  // namespace engine
