"""granuloma-sweep: ensembles, grids and Latin hypercube sweeps of
granuloma-run on GNU parallel or Slurm, and their analysis.

  plan       what a sweep holds: its runs, their command lines, the checks
  engines    GNU parallel and Slurm
  constants  the model's fixed quantities, as granuloma-run states them
  runfiles   one run's statistics file and saved states (read through
             granuloma-export), and the one judgement of a run
  scenarios  the scenario check of the bundled parameter files
  stats      Wilson intervals, ranks, PRCC with intervals and corrections for
             many tests, Vargha-Delaney A, the growth test
  seeds      how many seeds: their share of a sweep's variance, and the
             seeds per arm an experiment needs
  collect    outcome maps, PRCC tables, the number of replicates
  compare    the arms of an experiment side by side
  targets    what a calibration fits: outputs, days, arms, ranges or values
  abc        ABC-SMC: the prior's scale, the kernel, the weights
  calibrate  a calibration's generations on the engines, and its files
  pictures   every picture, with Matplotlib
  cli        the command line
"""
