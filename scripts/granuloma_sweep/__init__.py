"""granuloma-sweep: ensembles, grids and Latin hypercube sweeps of
granuloma-run on GNU parallel or Slurm, and their analysis.

  plan       what a sweep holds: its runs, their command lines, the checks
  engines    GNU parallel and Slurm
  runfiles   one run's statistics file and final state, and their judgements
  stats      Wilson intervals, ranks, PRCC, Vargha-Delaney A, the growth test
  collect    outcome maps, PRCC tables, the number of replicates
  compare    the arms of an experiment side by side
  pictures   every picture, with Matplotlib
  cli        the command line
"""
