# What the R peer scripts share: the runner, a scratch folder, counted checks.
run <- Sys.getenv("ORVA_RUN")
dir <- tempfile("orva_peer"); dir.create(dir)
fails <- 0
check <- function(ok, what) if (!isTRUE(ok)) { cat("FAIL:", what, "\n"); fails <<- fails + 1 }
# The runner's standard output; a failure stops the script with the runner's messages.
orva <- function(...) {
  out <- suppressWarnings(system2(run, c(...), stdout = TRUE, stderr = TRUE))
  status <- attr(out, "status")
  if (!is.null(status) && status != 0) stop(paste(c("orva_run failed:", out), collapse = "\n"))
  out
}
